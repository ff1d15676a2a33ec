#include "GcodeAnalysis/OverhangDetector.h"

#include "GcodeAnalysis/ClampedCount.h"
#include "GcodeAnalysis/DetectorGeometry.h"
#include "GcodeAnalysis/LayerFootprints.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace stratavue {

int OverhangDetector::depth(const LayerBitmap& region, const LayerBitmap& filledBase,
                            const LayerBitmap::Component& component, int ringCount)
{
    const int cap = ringCount + 1; // distances are capped here: "beyond every ring"
    const LayerGrid& grid = region.grid();
    const int x0 = std::max(component.minimum.x, 0);
    const int x1 = std::min(component.maximum.x, grid.width - 1);
    const int y0 = std::max(component.minimum.y, 0);
    const int y1 = std::min(component.maximum.y, grid.height - 1);
    if (x1 < x0 || y1 < y0) {
        return 1;
    }
    const int columns = x1 - x0 + 1;
    const int window = 2 * cap + 1;
    // rows[(y' mod window)] holds, for the rectangle's columns, the horizontal distance in
    // row y' to the nearest base cell, capped at cap.
    std::vector<std::uint8_t> rows(std::size_t(window) * std::size_t(columns), std::uint8_t(cap));
    std::vector<std::int32_t> rowOfSlot(std::size_t(window), std::numeric_limits<std::int32_t>::min());

    auto slotFor = [&](int y) { return std::size_t(((y % window) + window) % window); };
    auto computeRow = [&](int y) {
        const std::size_t slot = slotFor(y);
        rowOfSlot[slot] = y;
        std::uint8_t* distances = rows.data() + slot * std::size_t(columns);
        std::fill(distances, distances + columns, std::uint8_t(cap));
        if (y < 0 || y >= grid.height ||
            !filledBase.anySetInRow(y, std::int64_t(x0) - cap, std::int64_t(x1) + cap + 1)) {
            return;
        }
        // Two sweeps over the columns widened by cap: nearest base cell to the left, then right.
        const int from = std::max(x0 - cap, 0);
        const int to = std::min(x1 + cap, grid.width - 1);
        int last = std::numeric_limits<int>::min() / 2;
        for (int x = from; x <= to; ++x) {
            if (filledBase.isSet(x, y)) {
                last = x;
            }
            if (x >= x0 && x <= x1) {
                const long long d = std::min<long long>(static_cast<long long>(x) - last, cap);
                distances[x - x0] = static_cast<std::uint8_t>(std::min<long long>(distances[x - x0], d));
            }
        }
        last = std::numeric_limits<int>::max() / 2;
        for (int x = to; x >= from; --x) {
            if (filledBase.isSet(x, y)) {
                last = x;
            }
            if (x >= x0 && x <= x1) {
                const long long d = std::min<long long>(static_cast<long long>(last) - x, cap);
                distances[x - x0] = static_cast<std::uint8_t>(std::min<long long>(distances[x - x0], d));
            }
        }
    };

    int farthest = 0;
    int nextRow = y0 - cap;
    for (int y = y0; y <= y1; ++y) {
        while (nextRow <= y + cap) {
            computeRow(nextRow++);
        }
        if (!region.anySetInRow(y, x0, std::int64_t(x1) + 1)) {
            continue;
        }
        for (int x = x0; x <= x1; ++x) {
            if (!region.isSet(x, y)) {
                continue;
            }
            int distance = cap;
            for (int dy = -cap; dy <= cap && distance > 0; ++dy) {
                const std::size_t slot = slotFor(y + dy);
                if (rowOfSlot[slot] != y + dy) {
                    continue;
                }
                const int horizontal = rows[slot * std::size_t(columns) + std::size_t(x - x0)];
                distance = std::min(distance, std::max(std::abs(dy), horizontal));
            }
            farthest = std::max(farthest, distance);
            if (farthest >= cap) {
                return cap;
            }
        }
    }
    return std::max(farthest, 1);
}

bool OverhangDetector::spansAnchoredGap(const Segment& segment, const LayerBitmap& supported, double maximumLength)
{
    if (!paintsStructure(segment.kind) || !(segment.extrusion > 0.0f)) {
        return false;
    }
    if (!supported.touches({segment.from.x, segment.from.y}) || !supported.touches({segment.to.x, segment.to.y})) {
        return false; // a cantilever: one end (at least) in the air
    }
    // A run of zero crosses nothing: a wall along the edge of the layer below is judged by
    // how far it reaches, not taken for a bridge.
    const double run = unsupportedRunLength(segment, supported, supported.grid().resolution);
    return run > 0.0 && run <= maximumLength;
}

double OverhangDetector::unsupportedShare(int depth, float resolution, float lineWidth)
{
    if (!(lineWidth > 0.0f) || !(resolution > 0.0f)) {
        return 1.0;
    }
    // The region's cells lie beyond the base; its farthest cell, measured to its centre, is how
    // far past the edge below the outermost line reaches.
    const double reach = (double(depth) - 0.5) * double(resolution);
    return std::clamp(reach / double(lineWidth), 0.0, 1.0);
}

double OverhangDetector::shareLimit(double maximumAngle, double layerThickness, float lineWidth)
{
    // A wall leaning by the angle steps out by thickness × tan(angle) per layer: that much of
    // each line has nothing under it.
    if (!(lineWidth > 0.0f) || !(layerThickness > 0.0)) {
        return 1.0;
    }
    const double angle = std::clamp(maximumAngle, 0.0, 89.9) * std::numbers::pi / 180.0;
    return std::min(layerThickness * std::tan(angle) / double(lineWidth), 1.0);
}

bool OverhangDetector::hangsBeyondLimit(double reach, double maximumAngle, double layerThickness, float lineWidth)
{
    const double limit = shareLimit(maximumAngle, layerThickness, lineWidth);
    if (limit < 1.0) {
        return std::clamp(reach / double(lineWidth), 0.0, 1.0) > limit;
    }
    const double angle = std::clamp(maximumAngle, 0.0, 89.9) * std::numbers::pi / 180.0;
    return reach > layerThickness * std::tan(angle);
}

OverhangDetector::Bridged OverhangDetector::bridgedBase(std::span<const Segment> segments,
                                                        const LayerBitmap& filledBase, int margin, double maximumLength)
{
    Bridged bridged{filledBase, {}};
    std::vector<bool> taken(segments.size(), false);
    // Each pass lets the strokes laid between the spans of the one before count as held; a deck
    // is its edge walls across the gap, then the lines between them, each line held at both ends
    // by those laid before it. Passes go on until one takes no new stroke: each takes at least
    // one, so there are at most as many as strokes.
    LayerBitmap supported = filledBase.dilated(margin);
    for (std::size_t pass = 0; pass < segments.size(); ++pass) {
        bool grew = false;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const Segment& segment = segments[i];
            const double longest =
                segment.kind == SegmentKind::bridge ? std::numeric_limits<double>::infinity() : maximumLength;
            if (taken[i] || !spansAnchoredGap(segment, supported, longest)) {
                continue;
            }
            taken[i] = true;
            grew = true;
            bridged.base.paint(segment);
            bridged.spans.push_back(static_cast<std::int32_t>(std::min<std::size_t>(i, INT32_MAX)));
        }
        if (!grew) {
            break;
        }
        supported = bridged.base.dilated(margin);
    }
    std::sort(bridged.spans.begin(), bridged.spans.end());
    return bridged;
}

LayerBitmap OverhangDetector::heldStretches(std::span<const Segment> segments, const LayerBitmap& held,
                                            double maximumLength)
{
    const LayerGrid& grid = held.grid();
    const float resolution = grid.resolution;
    LayerBitmap painted(grid);
    if (!(resolution > 0.0f) || !(maximumLength > 0.0)) {
        return painted;
    }
    auto extrudes = [](const Segment& segment) {
        return paintsStructure(segment.kind) && segment.extrusion > 0.0f && std::isfinite(segment.lineWidth);
    };
    struct Sample {
        glm::vec2 point{0.0f};
        float width = 0.0f;
    };
    std::vector<Sample> stretch; // the samples since the bead was last fully on, that one first
    double stretchLength = 0.0;  // mm along the path since then
    bool open = false;           // whether the bead was fully on somewhere earlier in the chain
    bool usable = false;         // whether the stretch can still be held at both ends
    glm::vec2 previous{0.0f};
    auto restart = [&](Sample sample) {
        stretch.assign(1, sample);
        stretchLength = 0.0;
        open = true;
        usable = true;
    };
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        const glm::vec2 from{segment.from.x, segment.from.y};
        const glm::vec2 to{segment.to.x, segment.to.y};
        if (!extrudes(segment)) {
            open = false;
            continue;
        }
        const bool continues = i > 0 && extrudes(segments[i - 1]) && std::abs(previous.x - from.x) <= 0.001f &&
                               std::abs(previous.y - from.y) <= 0.001f;
        if (!continues) {
            open = false; // a new chain: its start is a free end until the bead is found fully on
        }
        previous = to;
        const glm::vec2 delta = to - from;
        const float length = std::hypot(delta.x, delta.y);
        if (!(length > 0.0f) || !std::isfinite(length)) {
            continue;
        }
        const glm::vec2 normal{-delta.y / length, delta.x / length};
        const float halfInner = std::max(segment.lineWidth / 2.0f - resolution, 0.0f);
        const auto count = clampedCount(std::ceil(double(length) / double(resolution)), 100'000, 1);
        for (std::int64_t k = 0; k <= count; ++k) {
            const glm::vec2 point = from + delta * (float(k) / float(count));
            const Sample sample{point, segment.lineWidth};
            const int on = int(held.contains(point)) + int(held.contains(point + normal * halfInner)) +
                           int(held.contains(point - normal * halfInner));
            if (open && k > 0) {
                stretchLength += double(length) / double(count);
                stretch.push_back(sample);
            }
            if (on == 3) {
                if (open && usable && stretch.size() > 2 && stretchLength <= maximumLength) {
                    for (std::size_t j = 1; j < stretch.size(); ++j) {
                        painted.paint(stretch[j - 1].point, stretch[j].point, stretch[j].width);
                    }
                }
                restart(sample);
            } else if (on == 0 || stretchLength > maximumLength) {
                usable = false; // over the air its whole width, or held too far away
            }
        }
    }
    return painted;
}

int OverhangDetector::supportMargin(float lineWidth, float resolution)
{
    return static_cast<int>(
        std::max<std::int64_t>(1, clampedCount(roundedHalfAway(double(lineWidth / 2.0f / resolution)), 64, 1)));
}

std::vector<bool> OverhangDetector::wallStrokes(std::span<const Segment> segments)
{
    std::vector<bool> walls(segments.size(), false);
    const float lineWidth = representativeLineWidth(segments);
    auto extrudes = [](const Segment& segment) {
        return segment.kind != SegmentKind::travel && segment.extrusion > 0.0f;
    };
    auto near = [](glm::vec3 a, glm::vec3 b, float tolerance) {
        return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
    };
    std::size_t i = 0;
    while (i < segments.size()) {
        if (!extrudes(segments[i])) {
            walls[i] = isPerimeter(segments[i].kind);
            ++i;
            continue;
        }
        // A chain of extrusions, each starting where the one before ended (to the micron a
        // slicer writes its coordinates to).
        std::size_t end = i + 1;
        while (end < segments.size() && extrudes(segments[end]) &&
               near(segments[end].from, segments[end - 1].to, 0.001f)) {
            ++end;
        }
        // Closed when it comes back to its start, within half a line (a slicer stops a loop a
        // little short of its seam).
        const bool closed = end - i >= 3 && near(segments[end - 1].to, segments[i].from, lineWidth / 2.0f);
        for (std::size_t k = i; k < end; ++k) {
            walls[k] = isPerimeter(segments[k].kind) || (closed && segments[k].kind == SegmentKind::unknown);
        }
        i = end;
    }
    return walls;
}

double OverhangDetector::objectLayerThickness(const LayerExamination& examination, double fallback)
{
    const double z = examination.layer.z;
    auto usable = [](double step) { return std::isfinite(step) && step > 0.005 && step < 2.0; };
    const std::span<const Layer> layers = examination.layers;
    if (!layers.empty() && examination.index > 0 && std::size_t(examination.index) <= layers.size()) {
        auto printsObject = [](const Layer& layer) {
            return std::any_of(layer.segments.begin(), layer.segments.end(), [](const Segment& segment) {
                return paintsStructure(segment.kind) && segment.extrusion > 0.0f;
            });
        };
        for (std::size_t j = std::size_t(examination.index); j-- > 0;) {
            const double step = z - layers[j].z;
            if (!(step > 0.005)) {
                break; // the height went down: an object printed after another, or none below
            }
            if (printsObject(layers[j])) {
                return usable(step) ? step : fallback;
            }
        }
        return fallback;
    }
    if (examination.previousLayer != nullptr) {
        const double step = z - examination.previousLayer->z;
        if (usable(step)) {
            return step;
        }
    }
    return fallback;
}

namespace {

// Cells the ring of anchors round what holds a layer reaches out.
constexpr int anchorRingWidth = 2;

// The largest gap, in cells, between the boxes of two of the contacts that do not lie along one
// straight edge.
int widestContactGap(const std::vector<LayerBitmap::Component>& contacts)
{
    int widest = 0;
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        for (std::size_t j = i + 1; j < contacts.size(); ++j) {
            const auto& a = contacts[i];
            const auto& b = contacts[j];
            const int gapX = std::max({0, a.minimum.x - b.maximum.x - 1, b.minimum.x - a.maximum.x - 1});
            const int gapY = std::max({0, a.minimum.y - b.maximum.y - 1, b.minimum.y - a.maximum.y - 1});
            // Two contacts in one column (or row) of the ring are pieces of one straight edge,
            // parted where the edge below is notched: the patch hangs beyond that edge, on one side.
            const int spanX = std::max(a.maximum.x, b.maximum.x) - std::min(a.minimum.x, b.minimum.x) + 1;
            const int spanY = std::max(a.maximum.y, b.maximum.y) - std::min(a.minimum.y, b.minimum.y) + 1;
            widest = std::max({widest, spanX > anchorRingWidth ? gapY : 0, spanY > anchorRingWidth ? gapX : 0});
        }
    }
    return widest;
}

// The region lies beyond the held base grown by one cell: its nearest cells are two cells from
// what holds them, so a reach of fewer cells than that is no reach at all.
constexpr int nearestRegionCells = 2;

// Half the bridge length in cells, with the half cell from a cell's edge to its centre, at least
// the region's nearest reach (at most what the distance window holds: depth() keeps its capped
// distances in bytes).
int halfBridgeCells(double bridgeLength, float resolution)
{
    return std::clamp(static_cast<int>(std::ceil(bridgeLength / 2.0 / double(resolution) + 0.5)), nearestRegionCells,
                      250);
}

// A patch held on two sides spans the gap between them: two of its contacts with what holds it
// lie farther apart than its farthest cell lies from them, so that cell is between them, at most
// half the gap from a side. One that reaches at most half the bridge length is a bridge short
// enough to print.
bool heldOnTwoSides(const LayerBitmap& cells, const LayerBitmap& held, const LayerBitmap& anchorRing,
                    const LayerBitmap::Component& component, double bridgeLength)
{
    const auto contacts = cells.intersecting(anchorRing).components();
    if (contacts.size() < 2) {
        return false;
    }
    const float resolution = cells.grid().resolution;
    const int spanCells = halfBridgeCells(bridgeLength, resolution);
    const int farthest = OverhangDetector::depth(cells, held, component, spanCells);
    return farthest <= spanCells && (double(farthest) - 0.5) * double(resolution) <= bridgeLength / 2.0 &&
           widestContactGap(contacts) >= farthest;
}

// Whether strokes other than walls cover at least as much of the hanging cells as the walls do.
bool othersCover(const LayerBitmap& hanging, std::span<const Segment> segments,
                 const std::vector<std::int32_t>& indices, const std::vector<bool>& walls)
{
    if (hanging.isEmpty()) {
        return false;
    }
    LayerBitmap others(hanging.grid());
    LayerBitmap wallsPainted(hanging.grid());
    for (const auto i : indices) {
        (walls[std::size_t(i)] ? wallsPainted : others).paint(segments[std::size_t(i)]);
    }
    const std::int64_t byOthers = others.intersecting(hanging).pixelCount();
    return byOthers > 0 && byOthers >= wallsPainted.intersecting(hanging).pixelCount();
}

// Whether a patch lies half the bridge length or more beyond the cantilever's base.
bool reachesHalfABridge(const LayerBitmap& cells, const LayerBitmap& cantileverBase,
                        const LayerBitmap::Component& component, double bridgeLength)
{
    const float resolution = cells.grid().resolution;
    const int cellsNeeded = halfBridgeCells(bridgeLength, resolution);
    const int farthest = OverhangDetector::depth(cells, cantileverBase, component, cellsNeeded);
    return (double(farthest) - 0.5) * double(resolution) >=
           std::min(bridgeLength / 2.0, double(cellsNeeded) * double(resolution));
}

// The supporting footprint of the layers that lie `depth` below a layer, one object layer deep
// (the object's layer there and the support layers printed between); none when the print does
// not reach that far down.
std::optional<LayerBitmap> footprintBelow(const LayerExamination& examination, double depth, double thickness)
{
    const std::span<const Layer> layers = examination.layers;
    if (layers.empty() || std::size_t(examination.index) > layers.size()) {
        return std::nullopt;
    }
    constexpr double tolerance = 0.001; // mm: heights are written to the micron
    const double highest = examination.layer.z - depth + tolerance;
    const double lowest = highest - thickness;
    std::optional<LayerBitmap> footprint;
    for (std::size_t j = std::size_t(examination.index); j-- > 0;) {
        const double z = layers[j].z;
        if (!(z < examination.layer.z - tolerance) || z < lowest) {
            break;
        }
        if (z <= highest) {
            LayerFootprints painted(layers[j], examination.grid);
            if (footprint) {
                footprint->unite(painted.supporting);
            } else {
                footprint = std::move(painted.supporting);
            }
        }
    }
    return footprint;
}

// Where the print is not that tall, layers that each hang more than a line width reach as far in
// fewer: the footprint of its lowest layer, as deep as the print goes.
std::optional<LayerBitmap> lowestFootprint(const LayerExamination& examination, double thickness)
{
    if (examination.layers.empty() || examination.index < 1) {
        return std::nullopt;
    }
    return footprintBelow(examination, examination.layer.z - examination.layers.front().z, thickness);
}

// The layer's segments with, where its path runs on from the layer before or into the layer
// after without a break (a spiral cut into layers), as much of their path as a stretch held at
// both ends may be long: the end that holds a stretch cut by the layer's edge lies beyond it.
std::vector<Segment> pathAcrossLayerCuts(const LayerExamination& examination, double maximumLength)
{
    const auto segments = examination.layer.segments.span();
    std::vector<Segment> path;
    const std::span<const Layer> layers = examination.layers;
    const auto index = std::size_t(std::max(examination.index, 0));
    auto joins = [](const Segment& earlier, const Segment& later) {
        return earlier.kind != SegmentKind::travel && later.kind != SegmentKind::travel &&
               std::abs(earlier.to.x - later.from.x) <= 0.001f && std::abs(earlier.to.y - later.from.y) <= 0.001f;
    };
    if (index > 0 && index <= layers.size() && !segments.empty()) {
        const auto before = layers[index - 1].segments.span();
        std::size_t first = before.size();
        double length = 0.0;
        while (first > 0 && length <= maximumLength &&
               joins(before[first - 1], first == before.size() ? segments.front() : before[first])) {
            --first;
            length += double(before[first].length());
        }
        path.assign(before.begin() + std::ptrdiff_t(first), before.end());
    }
    path.insert(path.end(), segments.begin(), segments.end());
    if (index + 1 < layers.size() && !segments.empty()) {
        const auto after = layers[index + 1].segments.span();
        double length = 0.0;
        for (std::size_t k = 0; k < after.size() && length <= maximumLength; ++k) {
            if (!joins(k == 0 ? segments.back() : after[k - 1], after[k])) {
                break;
            }
            path.push_back(after[k]);
            length += double(after[k].length());
        }
    }
    return path;
}

} // namespace

std::optional<LayerBitmap> OverhangDetector::cantileverBase(const LayerExamination& examination, double thickness,
                                                            float lineWidth, double bridgeLength)
{
    // A line that hangs its whole width is held only by the line beside it; when the layer below
    // hung the same way, that line was held only by its own neighbour, and so on down: layer
    // after layer the overhang grows into a cantilever held where the last supported layer
    // ended. A cantilever bends as much as a span twice its length held at both ends, so one
    // that reaches half the profile's bridge length fails as such a bridge would. Over k layers
    // each hanging its whole width w it reaches k × w: it is looked for k layers down, where k
    // makes k × w that half length, and found when the layer there lies that far inside.
    if (!(bridgeLength > 0.0) || !(lineWidth > 0.0f) || !(thickness > 0.0)) {
        return std::nullopt;
    }
    const double layers = std::ceil(bridgeLength / 2.0 / double(lineWidth));
    auto below = footprintBelow(examination, layers * thickness, thickness);
    if (!below) {
        below = lowestFootprint(examination, thickness);
    }
    if (!below) {
        return std::nullopt;
    }
    return below->filledHoles(std::numeric_limits<double>::infinity());
}

std::vector<Risk> OverhangDetector::examine(const LayerExamination& examination, const AnalysisContext& context) const
{
    if (examination.index < 2 || examination.isFirstLayer() || examination.base == nullptr) {
        return {};
    }
    const LayerGrid& grid = examination.grid;
    const float resolution = grid.resolution;
    const auto segments = examination.layer.segments.span();
    const float lineWidth = representativeLineWidth(segments);
    const int margin = supportMargin(lineWidth, resolution);

    const LayerBitmap filledBase = examination.base->filledHoles(std::numeric_limits<double>::infinity());
    // One cell of slack for the raster's rounding: a line laid exactly on the one below paints
    // its edge into the next cell.
    if (examination.structure.isCoveredBy(filledBase.dilated(1))) {
        return {};
    }
    // Extrusions that span a gap anchored at both ends are bridges: the bridge detector alone
    // judges them, and their strokes hold up what lies beside them. Where nothing is typed the
    // bridge detector does not run: an untyped span counts as held up to the profile's length.
    const double longestSpan =
        context.isDegraded ? context.profile.maximumBridgeLength : std::numeric_limits<double>::infinity();
    LayerBitmap heldBase = bridgedBase(segments, filledBase, margin, longestSpan).base;
    LayerBitmap region = heldBase.dilated(1).subtractedFrom(examination.structure);
    if (region.isEmpty()) {
        return {};
    }
    // A spiral's line lies on the turn below, as thick as the path climbs in a turn (its layer
    // height), however the file was cut into layers.
    const double thickness =
        context.isSpiralVase ? context.layerHeight : objectLayerThickness(examination, context.layerHeight);
    const double limit = shareLimit(context.profile.maximumOverhangAngle, thickness, lineWidth);
    // Depths are counted up to two line widths into the air, where a patch hangs free.
    const int ringCount =
        std::clamp(2 * static_cast<int>(std::ceil(double(lineWidth) / double(resolution))) + 1, 2, 60);
    // A patch's depth counts cells from its held edge to their centres.
    auto reachesBeyondLimit = [&](int reach) {
        return hangsBeyondLimit((double(reach) - 0.5) * double(resolution), context.profile.maximumOverhangAngle,
                                thickness, lineWidth);
    };
    auto hangs = [&](const LayerBitmap& cells, const LayerBitmap::Component& component) {
        return component.area(resolution) >= 1.0 && reachesBeyondLimit(depth(cells, heldBase, component, ringCount));
    };
    auto components = region.components();
    if (std::any_of(components.begin(), components.end(),
                    [&](const LayerBitmap::Component& component) { return hangs(region, component); })) {
        // A stretch of the path held at both ends by its own line is a short bridge: it holds, as
        // a bridge's strokes do, and only what reaches beyond it is judged.
        heldBase.unite(heldStretches(pathAcrossLayerCuts(examination, context.profile.maximumBridgeLength),
                                     heldBase.dilated(1), context.profile.maximumBridgeLength));
        region = heldBase.dilated(1).subtractedFrom(examination.structure);
        components = region.components();
    }
    std::optional<LayerBitmap> anchorRing;
    std::optional<LayerBitmap> freeAir;
    std::optional<std::vector<bool>> walls;
    std::optional<std::optional<LayerBitmap>> deepBase; // cantileverBase, once a wall needs it
    std::vector<Risk> risks;
    for (std::size_t c = 0; c < components.size(); ++c) {
        const auto& component = components[c];
        if (component.area(resolution) < 1.0) {
            continue;
        }
        const int reach = depth(region, heldBase, component, ringCount);
        if (!reachesBeyondLimit(reach)) {
            continue;
        }
        const double share = unsupportedShare(reach, resolution, lineWidth);
        const LayerBitmap cells = region.componentCells(c);
        if (!anchorRing) {
            anchorRing = heldBase.dilated(anchorRingWidth);
        }
        if (heldOnTwoSides(cells, heldBase, *anchorRing, component, context.profile.maximumBridgeLength)) {
            continue;
        }
        const double reachMm = (double(reach) - 0.5) * double(resolution);
        const auto indices = segmentIndices(segments, region, component);
        if (!walls) {
            walls = wallStrokes(segments);
        }
        // Critical where lines other than walls hang free of anything below, two line widths and
        // more into the air: slicers print walls over the air as overhang walls, slowly with the
        // fan at full; what else they lay there (infill, a bridge with nothing at its far end)
        // falls. Judged by what covers that free part: a stray stroke among the walls does not
        // make their patch fall.
        if (!freeAir) {
            // Cells whose centre lies two line widths or more from the nearest held cell.
            const int radius =
                std::max(1, static_cast<int>(std::ceil(2.0 * double(lineWidth) / double(resolution) + 0.5)) - 1);
            freeAir = heldBase.dilated(radius).subtractedFrom(region);
        }
        const bool hangsFree = othersCover(cells.intersecting(*freeAir), segments, indices, *walls);
        // "Its whole width": up to the raster's one cell of rounding.
        const bool wholeWidth = reachMm >= double(lineWidth) - double(resolution);
        bool cantilever = false;
        if (!hangsFree && wholeWidth) {
            if (!deepBase) {
                deepBase = cantileverBase(examination, thickness, lineWidth, context.profile.maximumBridgeLength);
            }
            cantilever =
                *deepBase && reachesHalfABridge(cells, **deepBase, component, context.profile.maximumBridgeLength);
        }
        const std::int32_t sourceLine = indices.empty() ? 0 : segments[std::size_t(indices.front())].sourceLine;
        Risk risk = layerRisk(RiskKind::overhang, hangsFree || cantilever ? Severity::critical : Severity::warning,
                              examination.index, componentBounds(component, grid, examination.layer.z),
                              segmentRefs(examination.index, indices), sourceLine, 100.0 * share, 100.0 * limit);
        // What hangs is the patch's own cells, not the box round it: a ring round a hull is a
        // line's width wide however wide the hull.
        risk.area = component.area(resolution);
        risks.push_back(std::move(risk));
    }
    return risks;
}

} // namespace stratavue
