#include "GcodeExport/ExportScene.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/PrintHeader.h"

#include <algorithm>

namespace stratavue {

namespace {

// Enough layers per call to keep every core busy, few enough that a stop is noticed soon.
constexpr std::size_t layersPerChunk = 64;

} // namespace

std::shared_ptr<PrintJobScene> makeExportScene(const PrintJob& job, const StudioStyle& studio, glm::vec2 plateSize,
                                               std::span<const Layer> layers, std::stop_token stop,
                                               SegmentFilter filter)
{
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

} // namespace stratavue
