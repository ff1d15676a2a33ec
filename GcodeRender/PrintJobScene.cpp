#include "GcodeRender/PrintJobScene.h"

#include <tbb/parallel_for.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace stratavue {

namespace {

constexpr float layerRoughness = 0.75f;

// How many budgets' worth of segments the quick picture's layouts may go through: its layers hold two or
// three times the indices they draw with travels hidden; far more only when a filter hides most of them.
constexpr std::size_t quickPictureWorkShare = 8;

bool sameRange(const FeedrateRange& a, const FeedrateRange& b) { return a == b; }

void grow(BoundingBox& box, const BoundingBox& other)
{
    if (!other.isEmpty()) {
        box.expand(other.min);
        box.expand(other.max);
    }
}

// An extrusion's ends into the bounds of its kind: typed or not (the framing leaves the untyped
// lines of a start script out when the print has typed ones).
void expandExtrusion(const Segment& segment, BoundingBox& typed, BoundingBox& untyped)
{
    BoundingBox& box = segment.kind == SegmentKind::unknown ? untyped : typed;
    box.expand(segment.from);
    box.expand(segment.to);
}

} // namespace

// A growing layer list moves its layers: their meshes must move, never be copied.
static_assert(std::is_nothrow_move_constructible_v<SceneLayer>, "layers move without copying their meshes");

PrintJobScene::PrintJobScene(PrintJobScene&&) noexcept = default;
PrintJobScene::~PrintJobScene() { dropPendingLayouts(); }

PrintJobScene::PrintJobScene(SegmentPalette palette) : palette_(std::move(palette))
{
    root_.scale = glm::vec3(0.001f);
    root_.rotation = glm::angleAxis(glm::radians(-90.0f), glm::vec3(1.0f, 0.0f, 0.0f));
    applyLighting();
}

// Loading ------------------------------------------------------------------------------------

void PrintJobScene::resetContent()
{
    dropPendingLayouts();
    layers_.clear();
    ground_.reset();
    plate_.reset();
    grid_.reset();
    zoneMarker_.reset();
    materials_.clear();
    materialIds_.clear();
    objectBounds_ = BoundingBox::empty();
    typedExtrusionBounds_ = BoundingBox::empty();
    untypedExtrusionBounds_ = BoundingBox::empty();
    plateAnchor_.reset();
    totalSegments_ = 0;
    observedSpeedRange_.reset();
    currentLayerIndex_ = std::numeric_limits<std::int64_t>::max();
    currentFraction_ = 1.0;
    visibilityStale_ = false;
    versions_.layers = stamp();
    versions_.layerDraws = versions_.layers;
    versions_.materials = versions_.layers;
    versions_.stage = versions_.layers;
}

void PrintJobScene::load(const PrintHeader& header, std::optional<glm::vec2> plateSize)
{
    resetContent();
    quality_ = RenderQuality::prism;
    const LayerMeshBuilder settings = meshBuilder(header, 0);
    layerHeight_ = settings.layerHeight;
    filamentArea_ = settings.filamentArea;
    if (plateSize && plateSize->x > 0.0f && plateSize->y > 0.0f) {
        plateSize_ = *plateSize;
    }
    buildPlate();
    recenter();
}

LayerMeshBuilder PrintJobScene::meshBuilder(const PrintHeader& header, std::int64_t segmentsThroughLayer)
{
    const float r = float(header.filament.diameter) * 0.5f;
    return LayerMeshBuilder{allowsPrism(segmentsThroughLayer) ? RenderQuality::prism : RenderQuality::ribbon,
                            float(header.layerHeight.value_or(0.2)), 3.1415925f * r * r};
}

void PrintJobScene::append(const Layer& layer, std::optional<LayerMeshBuilder::Built> built)
{
    totalSegments_ += std::int64_t(layer.segments.size());
    if (quality_ == RenderQuality::prism && !allowsPrism(totalSegments_)) {
        quality_ = RenderQuality::ribbon;
    }
    const LayerMeshBuilder builder{quality_, layerHeight_, filamentArea_};
    if (built && (built->quality != quality_ || built->order.size() > layer.segments.size())) {
        built = builder.plan(layer.segments);
    }
    if (built) {
        // One copy of the vertices: the renderer writes its own from the layer.
        std::vector<MeshVertex>().swap(built->vertices);
    }
    appendBuilt(layer, std::move(built));
}

void PrintJobScene::append(const Layer& layer)
{
    totalSegments_ += std::int64_t(layer.segments.size());
    if (quality_ == RenderQuality::prism && !allowsPrism(totalSegments_)) {
        quality_ = RenderQuality::ribbon;
    }
    const LayerMeshBuilder builder{quality_, layerHeight_, filamentArea_};
    appendBuilt(layer, builder.plan(layer.segments));
}

// What appendLayers knows of one layer before its node is made.
struct PrintJobScene::PendingLayer {
    RenderQuality quality = RenderQuality::prism;
    std::optional<LayerMeshBuilder::Built> built;
    std::optional<FeedrateRange> feedrates;
    BoundingBox extrusionBounds;
    BoundingBox typedBounds;
    BoundingBox untypedBounds;
    LayerPartitioner::Context context;
    LayerPartitioner::Layout layout;
    LayerPartitioner::Parts parts;
};

void PrintJobScene::appendLayers(std::span<const Layer> layers)
{
    if (layers.empty()) {
        return;
    }
    // Appending layer by layer makes each layer's mesh with the quality of the running segment
    // total and lays it out with the layer count, speed range and bounds known at that moment.
    // All of these are prefix values, so they are computed first and the meshes and layouts are
    // then made in parallel, with the same result.
    std::vector<PendingLayer> pending(layers.size());
    std::int64_t total = totalSegments_;
    RenderQuality quality = quality_;
    chooseQualities(layers, pending, total, quality);
    buildMeshes(layers, pending);
    std::optional<FeedrateRange> speeds = observedSpeedRange_;
    BoundingBox bounds = objectBounds_;
    chooseLayoutContexts(pending, speeds, bounds);
    layOut(layers, pending);
    adoptNodes(layers, pending);

    totalSegments_ = total;
    quality_ = quality;
    observedSpeedRange_ = speeds;
    objectBounds_ = bounds;
    for (const PendingLayer& item : pending) {
        grow(typedExtrusionBounds_, item.typedBounds);
        grow(untypedExtrusionBounds_, item.untypedBounds);
    }
    versions_.layers = stamp();
    versions_.layerDraws = versions_.layers;
    visibilityStale_ = true;
    recenter();
}

void PrintJobScene::chooseQualities(std::span<const Layer> layers, std::vector<PendingLayer>& pending,
                                    std::int64_t& total, RenderQuality& quality)
{
    for (std::size_t i = 0; i < layers.size(); ++i) {
        total += std::int64_t(layers[i].segments.size());
        if (quality == RenderQuality::prism && !allowsPrism(total)) {
            quality = RenderQuality::ribbon;
        }
        pending[i].quality = quality;
    }
}

void PrintJobScene::buildMeshes(std::span<const Layer> layers, std::vector<PendingLayer>& pending) const
{
    const float height = layerHeight_;
    const float area = filamentArea_;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, layers.size()),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i) {
                              PendingLayer& item = pending[i];
                              item.built = LayerMeshBuilder{item.quality, height, area}.plan(layers[i].segments);
                              if (item.built) {
                                  item.feedrates = layers[i].extrusionFeedrateRange();
                              }
                              for (const Segment& segment : layers[i].segments) {
                                  if (segment.kind != SegmentKind::travel) {
                                      item.extrusionBounds.expand(segment.from);
                                      item.extrusionBounds.expand(segment.to);
                                      expandExtrusion(segment, item.typedBounds, item.untypedBounds);
                                  }
                              }
                          }
                      });
}

void PrintJobScene::chooseLayoutContexts(std::vector<PendingLayer>& pending, std::optional<FeedrateRange>& speeds,
                                         BoundingBox& bounds) const
{
    const std::size_t existing = layers_.size();
    const LayerPartitioner::Context shared = layoutContext();
    for (std::size_t i = 0; i < pending.size(); ++i) {
        PendingLayer& item = pending[i];
        if (item.feedrates) {
            speeds = speeds ? FeedrateRange{std::min(speeds->lowerBound, item.feedrates->lowerBound),
                                            std::max(speeds->upperBound, item.feedrates->upperBound)}
                            : *item.feedrates;
        }
        item.context = shared;
        item.context.layerIndex = std::int64_t(existing + i);
        item.context.layerCount = std::int64_t(existing + i + 1);
        item.context.speedRange = speeds.value_or(FeedrateRange{0.0f, 1.0f});
        item.context.cut = sectionCut_.resolve(bounds);
        if (!item.extrusionBounds.isEmpty()) {
            bounds.expand(item.extrusionBounds.min);
            bounds.expand(item.extrusionBounds.max);
        }
    }
}

void PrintJobScene::layOut(std::span<const Layer> layers, std::vector<PendingLayer>& pending)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, layers.size()),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i) {
                              PendingLayer& item = pending[i];
                              if (item.built) {
                                  const LayerPartitioner partitioner{item.built->quality};
                                  item.layout = partitioner.layout(*item.built, layers[i].segments, item.context);
                                  item.parts = partitioner.parts(item.layout, 1.0);
                              }
                          }
                      });
}

void PrintJobScene::adoptNodes(std::span<const Layer> layers, std::vector<PendingLayer>& pending)
{
    // Grown by doubling: reserving the exact size for every batch of a long stream moves every node
    // made so far once per batch.
    if (layers_.capacity() < layers_.size() + layers.size()) {
        layers_.reserve(std::max(layers_.size() + layers.size(), 2 * layers_.capacity()));
    }
    for (std::size_t i = 0; i < layers.size(); ++i) {
        PendingLayer& item = pending[i];
        SceneLayer& node = layers_.emplace_back();
        node.layer = layers[i];
        node.built = std::move(item.built);
        node.builder = LayerMeshBuilder{item.quality, layerHeight_, filamentArea_};
        node.layout = std::move(item.layout);
        node.layoutLayerCount = item.context.layerCount;
        node.layoutSpeedRange = item.context.speedRange;
        node.layoutFilter = item.context.filter;
        node.layoutCut = item.context.cut;
        node.needsLayout = false;
        node.parts = std::move(item.parts.parts);
        for (const RenderColor& color : item.parts.colors) {
            node.materialIds.push_back(layerMaterial(color));
        }
        node.appliedFraction = 1.0;
        node.meshVersion = stamp();
        node.indexVersion = node.meshVersion;
        node.drawVersion = node.meshVersion;
    }
}

void PrintJobScene::appendBuilt(const Layer& layer, std::optional<LayerMeshBuilder::Built> built)
{
    // Every layer gets a node, drawable or not, so that node positions stay the job's layer indices.
    if (built) {
        if (const auto range = layer.extrusionFeedrateRange()) {
            if (observedSpeedRange_) {
                observedSpeedRange_->lowerBound = std::min(observedSpeedRange_->lowerBound, range->lowerBound);
                observedSpeedRange_->upperBound = std::max(observedSpeedRange_->upperBound, range->upperBound);
            } else {
                observedSpeedRange_ = range;
            }
        }
    }
    SceneLayer& node = layers_.emplace_back();
    node.layer = layer;
    node.built = std::move(built);
    node.builder = LayerMeshBuilder{quality_, layerHeight_, filamentArea_};
    node.meshVersion = stamp();
    node.drawVersion = node.meshVersion;
    versions_.layers = node.meshVersion;
    versions_.layerDraws = node.meshVersion;
    visibilityStale_ = true;

    // A new layer is drawn whole, whatever the current layer is.
    const std::size_t position = layers_.size() - 1;
    layoutNode(node, position, layoutContext());
    applyLayout(node, 1.0);

    for (const Segment& segment : layer.segments) {
        if (segment.kind != SegmentKind::travel) {
            objectBounds_.expand(segment.from);
            objectBounds_.expand(segment.to);
            expandExtrusion(segment, typedExtrusionBounds_, untypedExtrusionBounds_);
        }
    }
    recenter();
}

void PrintJobScene::bindLayers(const std::vector<Layer>& finished)
{
    // A stream may carry layers its job leaves out (the empty slabs of a sliced model) and the job
    // renumbers what it keeps. Keep, in order, the nodes that hold the job's layers and take those
    // layers (the same segment storage, the job's numbering); drop the others, so that node i is
    // job layer i for the player, the overlays and the edits; add what the stream never brought.
    std::size_t next = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        SceneLayer& node = layers_[i];
        if (next >= finished.size()) {
            break;
        }
        const Layer& layer = finished[next];
        const bool same = layer.segments.sharesStorageWith(node.layer.segments) ||
                          (layer.segments == node.layer.segments && layer.z == node.layer.z);
        if (!same) {
            continue;
        }
        node.layer = layer;
        ++next;
        if (kept != i) {
            node.needsLayout = true; // its position, the layer index of its layout, changed
            node.appliedFraction = -1.0;
            layers_[kept] = std::move(node);
        }
        ++kept;
    }
    if (kept == layers_.size() && next == finished.size()) {
        return;
    }
    layers_.resize(kept);
    totalSegments_ = 0;
    observedSpeedRange_.reset();
    for (SceneLayer& node : layers_) {
        totalSegments_ += std::int64_t(node.layer.segments.size());
        if (node.built) {
            if (const auto range = node.layer.extrusionFeedrateRange()) {
                observedSpeedRange_ = observedSpeedRange_
                                          ? FeedrateRange{std::min(observedSpeedRange_->lowerBound, range->lowerBound),
                                                          std::max(observedSpeedRange_->upperBound, range->upperBound)}
                                          : *range;
            }
        }
    }
    visibilityStale_ = true;
    if (next < finished.size()) {
        appendLayers(std::span(finished).subspan(next));
    }
}

void PrintJobScene::finishLoading(const PrintJob& job)
{
    bindLayers(job.layers);
    versions_.layers = stamp();

    objectBounds_ = job.bounds;
    if (job.durationSource == PrintJob::DurationSource::computed && !objectBounds_.isEmpty()) {
        plateAnchor_ = glm::vec3(objectBounds_.center().x, objectBounds_.center().y, objectBounds_.min.z);
        positionPlate();
    }

    // Layouts made while loading saw a partial layer count, speed range and bounds.
    const LayerPartitioner::Context context = layoutContext();
    bool stale = false;
    for (SceneLayer& node : layers_) {
        if (!node.layout) {
            continue;
        }
        const bool changed =
            (colorMode_ == ColorMode::layer && node.layoutLayerCount != context.layerCount) ||
            (colorMode_ == ColorMode::speed && !sameRange(node.layoutSpeedRange, context.speedRange)) ||
            node.layoutCut != context.cut;
        if (changed) {
            stale = true;
            if (!layoutHandOff_) {
                node.needsLayout = true;
                node.appliedFraction = -1.0;
            }
        }
    }
    if (layoutHandOff_ && (stale || pendingLayout_)) {
        // Laid out again in the background, with the job's values; a pending layout had older ones.
        startBackgroundLayouts();
    }
    if ((stale && !layoutHandOff_) || visibilityStale_) {
        refreshLayers();
    }
    recenter();
}

// Layouts ------------------------------------------------------------------------------------

FeedrateRange PrintJobScene::speedRange() const { return observedSpeedRange_.value_or(FeedrateRange{0.0f, 1.0f}); }

LayerPartitioner::Context PrintJobScene::layoutContext() const
{
    LayerPartitioner::Context context;
    context.mode = colorMode_;
    context.filter = filter_;
    context.palette = &palette_;
    context.layerCount = std::max<std::int64_t>(1, std::int64_t(layers_.size()));
    context.speedRange = speedRange();
    context.riskOverlay = &riskOverlay_;
    context.toolColors = toolColors_;
    context.cut = sectionCut_.resolve(objectBounds_);
    return context;
}

namespace {
// Lays out one node at its position and records what the layout was made with. Touches only
// the node, so distinct nodes may be laid out in parallel.
void layoutAt(SceneLayer& node, std::size_t position, const LayerPartitioner::Context& shared,
              std::uint64_t indexVersion)
{
    LayerPartitioner::Context context = shared;
    context.layerIndex = std::int64_t(position);
    if (node.built) {
        node.layout = LayerPartitioner{node.built->quality}.layout(*node.built, node.layer.segments, context);
    } else {
        node.layout = LayerPartitioner::Layout{};
    }
    node.layoutLayerCount = context.layerCount;
    node.layoutSpeedRange = context.speedRange;
    node.layoutFilter = context.filter;
    node.layoutCut = context.cut;
    node.needsLayout = false;
    node.appliedFraction = -1.0;
    node.indexVersion = indexVersion;
}
} // namespace

void PrintJobScene::layoutNode(SceneLayer& node, std::size_t position, const LayerPartitioner::Context& shared)
{
    layoutAt(node, position, shared, ++counter_);
}

void PrintJobScene::applyLayout(SceneLayer& node, double fraction)
{
    if (!node.layout) {
        return;
    }
    const RenderQuality quality = node.built ? node.built->quality : RenderQuality::prism;
    LayerPartitioner::Parts parts = LayerPartitioner{quality}.parts(*node.layout, fraction);
    node.parts = std::move(parts.parts);
    node.materialIds.clear();
    for (const RenderColor& color : parts.colors) {
        node.materialIds.push_back(layerMaterial(color));
    }
    node.appliedFraction = fraction;
    node.drawVersion = stamp();
    versions_.layerDraws = node.drawVersion;
}

void PrintJobScene::refreshNode(std::size_t position)
{
    SceneLayer& node = layers_[position];
    const bool visible = std::int64_t(position) <= currentLayerIndex_;
    if (node.enabled != visible) {
        node.enabled = visible;
        node.drawVersion = stamp();
        versions_.layerDraws = node.drawVersion;
    }
    if (!visible) {
        return;
    }
    const double wanted = std::int64_t(position) == currentLayerIndex_ ? currentFraction_ : 1.0;
    if (node.needsLayout) {
        layoutNode(node, position, layoutContext());
        versions_.layerDraws = stamp();
    }
    if (node.appliedFraction != wanted) {
        applyLayout(node, wanted);
    }
}

void PrintJobScene::refreshLayers()
{
    // Lay out every visible node that needs it, in parallel; each writes only its own buffers.
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        if (std::int64_t(i) <= currentLayerIndex_ && layers_[i].needsLayout) {
            pending.push_back(i);
        }
    }
    if (!pending.empty()) {
        layOutAtOnce(pending, layoutContext());
    }
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        refreshNode(i);
    }
    visibilityStale_ = false;
}

void PrintJobScene::layOutAtOnce(std::span<const std::size_t> positions, const LayerPartitioner::Context& context)
{
    if (positions.empty()) {
        return;
    }
    const std::uint64_t base = counter_;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, positions.size()),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t k = range.begin(); k != range.end(); ++k) {
                              layoutAt(layers_[positions[k]], positions[k], context, base + 1 + k);
                          }
                      });
    counter_ = base + positions.size();
    versions_.layerDraws = stamp();
}

// Lays out at once the shown layers the quick picture draws, with their parts, and returns their
// positions. A level is laid out while what the picture draws of the sparser ones is within its budget,
// so every level the picture keeps is; levels that hold far more segments than they draw (a filter that
// hides most of the print) stop it early, so that the work stays within a few budgets' worth.
std::vector<std::size_t> PrintJobScene::layOutQuickPicture(const LayerPartitioner::Context& context)
{
    const std::vector<std::uint8_t> levels = sparseLevels();
    const int keptFrom = std::clamp(quickPicture_->keptFrom, 0, int(alwaysDrawnLevel) + 1);
    // groups[l]: the shown layers of level l; the last group holds every level from keptFrom up.
    std::vector<std::vector<std::size_t>> groups(std::size_t(keptFrom) + 1);
    for (std::size_t i = 0; i < layers_.size() && std::int64_t(i) <= currentLayerIndex_; ++i) {
        if (layers_[i].built) {
            groups[std::size_t(std::min<int>(levels[i], keptFrom))].push_back(i);
        }
    }
    const auto capacity = [this](std::size_t position) { return layers_[position].indexCount(); };
    const std::size_t budget = quickPicture_->indexBudget;
    std::vector<std::size_t> done;
    std::size_t drawn = 0;
    std::size_t work = 0;
    for (int level = keptFrom; level >= 0; --level) {
        const std::vector<std::size_t>& group = groups[std::size_t(level)];
        std::size_t cost = 0;
        for (const std::size_t position : group) {
            cost += capacity(position);
        }
        if (level < keptFrom && (drawn > budget || work + cost > quickPictureWorkShare * budget)) {
            break;
        }
        layOutAtOnce(group, context);
        for (const std::size_t position : group) {
            refreshNode(position);
            for (const MeshPart& part : layers_[position].parts) {
                drawn += std::size_t(std::max<std::int64_t>(part.indexCount, 0));
            }
            done.push_back(position);
        }
        work += cost;
    }
    return done;
}

void PrintJobScene::invalidateLayouts()
{
    if (layoutHandOff_ && !layers_.empty()) {
        startBackgroundLayouts();
        return;
    }
    dropPendingLayouts();
    for (SceneLayer& node : layers_) {
        node.needsLayout = true;
        node.appliedFraction = -1.0;
    }
    refreshLayers();
}

void PrintJobScene::setQuickPicture(std::optional<QuickPictureLayers> quickPicture) { quickPicture_ = quickPicture; }

void PrintJobScene::setBackgroundLayouts(LayoutHandOff handOff)
{
    layoutHandOff_ = std::move(handOff);
    if (!pendingLayout_) {
        return;
    }
    if (layoutHandOff_) {
        // The job went to the previous hand-off, which may never deliver it now.
        startBackgroundLayouts();
    } else {
        // Whatever was left to the background is done now, at once.
        invalidateLayouts();
    }
}

void PrintJobScene::dropPendingLayouts()
{
    if (pendingLayout_) {
        pendingStop_.request_stop();
        pendingLayout_.reset();
    }
}

void PrintJobScene::startBackgroundLayouts()
{
    dropPendingLayouts();
    const LayerPartitioner::Context context = layoutContext();
    // The quick picture the view draws first after the change shows the new colours, not the old ones.
    std::vector<bool> laidOut(layers_.size(), false);
    if (quickPicture_) {
        for (const std::size_t position : layOutQuickPicture(context)) {
            laidOut[position] = true;
        }
    }
    SceneLayoutJob job;
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        SceneLayer& node = layers_[i];
        if (std::int64_t(i) > currentLayerIndex_) {
            // Hidden layers are not drawn: they are laid out when they are shown.
            node.needsLayout = true;
            node.appliedFraction = -1.0;
        } else if (node.built && !laidOut[i]) {
            job.inputs_.push_back(
                {i, node.layer.segments, node.built->bounds, node.built->quality, node.meshVersion, node.indexVersion});
        }
    }
    if (job.inputs_.empty() && quickPicture_) {
        return; // every shown layer has its new layout
    }
    job.generation_ = ++layoutGeneration_;
    pendingStop_ = std::stop_source();
    job.dropped_ = pendingStop_.get_token();
    job.palette_ = palette_;
    job.riskOverlay_ = riskOverlay_;
    job.toolColors_ = toolColors_;
    job.context_ = context;
    // The job points these at its own copies when it runs.
    job.context_.palette = nullptr;
    job.context_.riskOverlay = nullptr;
    job.context_.toolColors = {};
    pendingLayout_ = job.generation_;
    layoutHandOff_(std::move(job));
}

bool PrintJobScene::adoptLayouts(SceneLayoutJob::Result result)
{
    if (!pendingLayout_ || result.generation != *pendingLayout_) {
        return false;
    }
    pendingLayout_.reset();
    for (SceneLayoutJob::LayerLayout& made : result.layers) {
        if (made.position >= layers_.size()) {
            continue;
        }
        SceneLayer& node = layers_[made.position];
        // A layer laid out again since (shown after being hidden) or rebuilt keeps what it has.
        if (!node.built || node.meshVersion != made.meshVersion || node.indexVersion != made.indexVersion) {
            continue;
        }
        node.layout = std::move(made.layout);
        node.layoutLayerCount = result.layerCount;
        node.layoutSpeedRange = result.speedRange;
        node.layoutFilter = result.filter;
        node.layoutCut = result.cut;
        node.needsLayout = false;
        node.appliedFraction = -1.0;
        node.indexVersion = ++counter_;
    }
    versions_.layerDraws = stamp();
    refreshLayers();
    return true;
}

bool PrintJobScene::abandonLayouts(std::uint64_t generation)
{
    if (!pendingLayout_ || generation != *pendingLayout_) {
        return false;
    }
    dropPendingLayouts();
    return true;
}

int PrintJobScene::materialId(const SceneMaterial& material)
{
    const auto found = materialIds_.find(material);
    if (found != materialIds_.end()) {
        return found->second;
    }
    const int id = int(materials_.size());
    materials_.push_back(material);
    materialIds_.emplace(material, id);
    versions_.materials = stamp();
    return id;
}

int PrintJobScene::layerMaterial(const RenderColor& color)
{
    SceneMaterial material;
    material.baseColor = color;
    material.lit = true;
    material.roughness = layerRoughness;
    material.metallic = 0.0f;
    material.transparent = color.alpha < 1.0f;
    material.opacity = material.transparent ? color.alpha : 1.0f;
    material.twoSided = true; // prism faces wind inward, ribbons face up: both sides are drawn
    return materialId(material);
}

// Display state ------------------------------------------------------------------------------

void PrintJobScene::showLayer(std::int64_t index, double fraction)
{
    const std::int64_t last = std::max<std::int64_t>(0, std::int64_t(layers_.size()) - 1);
    index = std::clamp<std::int64_t>(index, 0, last);
    fraction = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    if (index == currentLayerIndex_ && fraction == currentFraction_) {
        return;
    }
    const bool sameLayer = index == currentLayerIndex_ && !visibilityStale_;
    currentLayerIndex_ = index;
    currentFraction_ = fraction;
    if (sameLayer) {
        // Only the current layer's parts change: a cost in its runs, not in its segments.
        if (std::size_t(index) < layers_.size()) {
            refreshNode(std::size_t(index));
        }
        return;
    }
    refreshLayers();
}

void PrintJobScene::showAllLayers() { showLayer(std::max<std::int64_t>(0, std::int64_t(layers_.size()) - 1), 1.0); }

void PrintJobScene::setColorMode(ColorMode mode)
{
    if (mode == colorMode_) {
        return;
    }
    colorMode_ = mode;
    invalidateLayouts();
}

void PrintJobScene::setFilter(SegmentFilter filter)
{
    if (filter == filter_) {
        return;
    }
    const bool plateChanged = (filter.rawValue & SegmentFilter::plate) != (filter_.rawValue & SegmentFilter::plate);
    filter_ = filter;
    if (plateChanged) {
        const bool show = filter_.contains(SegmentFilter::plate);
        for (auto* surface : {&plate_, &grid_}) {
            if (*surface && (*surface)->enabled != show) {
                (*surface)->enabled = show;
                touch(**surface);
            }
        }
    }
    invalidateLayouts();
}

void PrintJobScene::setSectionCut(const SectionCut& cut)
{
    if (cut == sectionCut_) {
        return;
    }
    const bool bothDisabled = !cut.isEnabled && !sectionCut_.isEnabled;
    sectionCut_ = cut;
    if (!bothDisabled) {
        invalidateLayouts();
    }
}

void PrintJobScene::setToolColors(std::vector<RenderColor> colors)
{
    if (colors == toolColors_) {
        return;
    }
    toolColors_ = std::move(colors);
    if (colorMode_ == ColorMode::tool) {
        invalidateLayouts();
    }
}

void PrintJobScene::setRiskOverlay(RiskOverlay overlay)
{
    if (overlay == riskOverlay_) {
        return;
    }
    riskOverlay_ = std::move(overlay);
    if (colorMode_ == ColorMode::risk) {
        invalidateLayouts();
    }
}

void PrintJobScene::setFilamentColor(RenderColor color)
{
    if (color == palette_.filamentColor) {
        return;
    }
    palette_.filamentColor = color;
    if (colorMode_ == ColorMode::filament) {
        invalidateLayouts();
    }
}

} // namespace stratavue
