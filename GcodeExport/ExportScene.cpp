#include "GcodeExport/ExportScene.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/PrintHeader.h"
#include "GcodeExport/ExportError.h"
#include "GcodeRender/SparseLevels.h"

#include <tbb/parallel_for.h>

#include <algorithm>

namespace stratavue {

namespace {

// Enough layers per call to keep every core busy, few enough that a stop is noticed soon.
constexpr std::size_t layersPerChunk = 64;

// Segments no longer than this have no mesh (as the layer meshes count them).
constexpr float degenerateLength = 1e-6f;

// What the level of detail reads of a layer, from its segments as the layer meshes will count them.
SparseLevels::LayerTraits traitsOf(const Layer& layer, std::size_t index, double pitch)
{
    SparseLevels::LayerTraits traits;
    bool supportSeen = false;
    bool otherSeen = false;
    for (const Segment& segment : layer.segments) {
        if (!(segment.length() > degenerateLength))
            continue;
        traits.drawable = true;
        if (segment.kind == SegmentKind::infill)
            traits.infillExtrusion += std::max(segment.extrusion, 0.0f);
        supportSeen = supportSeen || segment.kind == SegmentKind::support;
        otherSeen = otherSeen || (isExtrusion(segment.kind) && segment.kind != SegmentKind::support);
    }
    traits.supportOnly = supportSeen && !otherSeen;
    traits.row = SparseLevels::row(layer.z, index, pitch);
    return traits;
}

std::int64_t segmentCount(std::span<const Layer> layers)
{
    std::int64_t count = 0;
    for (const Layer& layer : layers)
        count += std::int64_t(layer.segments.size());
    return count;
}

} // namespace

std::shared_ptr<PrintJobScene> makeExportScene(const PrintJob& job, const StudioStyle& studio, glm::vec2 plateSize,
                                               std::span<const Layer> layers, std::stop_token stop,
                                               SegmentFilter filter, const ExportSceneBudget& budget)
{
    if (std::int64_t(layers.size()) > budget.layers || segmentCount(layers) > budget.segments)
        throw ExportError(ExportError::Code::sceneTooComplex);
    auto scene = std::make_shared<PrintJobScene>(SegmentPalette::defaultPalette());
    scene->load(PrintHeader{job.slicer, job.printerModel, job.filament, job.layerHeight, job.declaredLimits},
                plateSize);
    scene->setStudio(studio);
    // Before the layers, so that they are laid out once.
    scene->setFilter(filter);
    for (std::size_t first = 0; first < layers.size(); first += layersPerChunk) {
        if (stop.stop_requested())
            throw Cancelled();
        scene->appendLayers(layers.subspan(first, std::min(layersPerChunk, layers.size() - first)));
    }
    return scene;
}

std::vector<Layer> layersShownAtRest(std::span<const Layer> layers, double layerPitch, int levelsLeftOut)
{
    std::vector<SparseLevels::LayerTraits> traits(layers.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, layers.size()),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                              traits[i] = traitsOf(layers[i], i, layerPitch);
                      });
    // The renderer's own rule, every layer shown (the last one on top).
    const std::vector<std::uint8_t> levels = SparseLevels::of(traits, std::int64_t(layers.size()) - 1);
    std::vector<char> kept(layers.size(), 0);
    for (std::size_t i = 0; i < layers.size(); ++i)
        kept[i] = traits[i].drawable && (levelsLeftOut <= 0 || SparseLevels::drawn(levels[i], levelsLeftOut));
    std::vector<Layer> shown;
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (kept[i])
            shown.push_back(layers[i]);
    return shown;
}

} // namespace stratavue
