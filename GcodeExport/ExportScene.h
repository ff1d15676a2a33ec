#pragma once

#include "GcodeCore/Layer.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeRender/PrintJobScene.h"
#include "GcodeRender/SegmentFilter.h"
#include "GcodeRender/StudioStyle.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>
#include <vector>

namespace stratavue {

// The most an export's scene holds, so that no job, however hostile, keeps an export building
// meshes for minutes or takes all the memory: by default what a document window reads at most.
struct ExportSceneBudget {
    std::int64_t segments = 40'000'000;
    std::int64_t layers = 100'000;

    bool operator==(const ExportSceneBudget&) const = default;
};

// A scene of an export's own, shared with no window: the job's header and plate in the studio look,
// showing what the filter lets through, and the given layers appended in order, their meshes built
// in parallel. Throws ExportError::sceneTooComplex, before building anything, when the layers hold
// more than the budget; Cancelled when a stop is requested between chunks of layers; SceneError when
// a layer cannot be built. Any thread; the scene then belongs to the caller's thread.
std::shared_ptr<PrintJobScene> makeExportScene(const PrintJob& job, const StudioStyle& studio, glm::vec2 plateSize,
                                               std::span<const Layer> layers, std::stop_token stop = {},
                                               SegmentFilter filter = SegmentFilter::defaultFilter(),
                                               const ExportSceneBudget& budget = {});

// The layers a picture at rest still draws when the renderer leaves out the layers finer than a pixel
// (SceneRenderer's level of detail at rest with `levelsLeftOut` levels left out, layers `layerPitch`
// mm apart), by the renderer's own rule (SparseLevels) with every layer shown; layers with nothing to
// draw go. A scene of these alone draws the same picture, each layer standing as a band for those left
// out below it, at a share of the cost. Keeps every drawable layer for 0 levels.
std::vector<Layer> layersShownAtRest(std::span<const Layer> layers, double layerPitch, int levelsLeftOut);

} // namespace stratavue
