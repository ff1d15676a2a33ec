#include "GcodeExport/ExportScene.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/PrintHeader.h"
#include "GcodeExport/ExportError.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>

namespace stratavue {

namespace {

// Enough layers per call to keep every core busy, few enough that a stop is noticed soon.
constexpr std::size_t layersPerChunk = 64;

// Segments no longer than this have no mesh (as the layer meshes count them).
constexpr float degenerateLength = 1e-6f;
// A layer whose next layer of its kind lays less than this share of its infill holds top surfaces.
constexpr float topSurfaceInfillShare = 0.5f;

// What decides whether a picture at rest keeps a layer.
struct LayerTraits {
    bool drawable = false;
    bool supportOnly = false;     // every extrusion is support
    float infillExtrusion = 0.0f; // mm of filament laid as infill
    std::uint64_t row = 0;        // on the grid of the layer pitch, counted from the plate
};

LayerTraits traitsOf(const Layer& layer, std::size_t index, double pitch)
{
    LayerTraits traits;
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
    if (pitch > 0.0) {
        const double row = std::round(layer.z / pitch);
        traits.row = row > 0.0 && std::isfinite(row) ? static_cast<std::uint64_t>(row) : 0;
    } else {
        traits.row = index;
    }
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
    scene->load(PrintHeader{job.slicer, job.printerModel, job.filament, job.layerHeight}, plateSize);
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
    std::vector<LayerTraits> traits(layers.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, layers.size()),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                              traits[i] = traitsOf(layers[i], i, layerPitch);
                      });
    // From the top down, as the renderer's levels are given: a layer goes when the next layer of its
    // kind lies in the same band of rows, unless it holds top surfaces.
    std::vector<char> kept(layers.size(), 0);
    std::array<std::optional<std::size_t>, 2> next; // the layer above of each kind: object, supports alone
    const auto bandOf = [&](std::size_t i) { return levelsLeftOut >= 64 ? 0 : traits[i].row >> levelsLeftOut; };
    for (std::size_t i = layers.size(); i-- > 0;) {
        if (!traits[i].drawable)
            continue;
        std::optional<std::size_t>& above = next[traits[i].supportOnly ? 1 : 0];
        const bool topSurface =
            above && traits[i].infillExtrusion * topSurfaceInfillShare > traits[*above].infillExtrusion;
        kept[i] = levelsLeftOut <= 0 || !above || topSurface || bandOf(i) != bandOf(*above) || i == 0 ||
                  i + 1 == layers.size();
        above = i;
    }
    std::vector<Layer> shown;
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (kept[i])
            shown.push_back(layers[i]);
    return shown;
}

} // namespace stratavue
