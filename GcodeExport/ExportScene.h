#pragma once

#include "GcodeCore/Layer.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeRender/PrintJobScene.h"
#include "GcodeRender/SegmentFilter.h"
#include "GcodeRender/StudioStyle.h"

#include <glm/vec2.hpp>

#include <memory>
#include <span>
#include <stop_token>

namespace stratavue {

// A scene of an export's own, shared with no window: the job's header and plate in the studio look,
// showing what the filter lets through, and the given layers appended in order, their meshes built
// in parallel. Throws Cancelled when a
// stop is requested between chunks of layers, SceneError when a layer cannot be built. Any thread;
// the scene then belongs to the caller's thread.
std::shared_ptr<PrintJobScene> makeExportScene(const PrintJob& job, const StudioStyle& studio, glm::vec2 plateSize,
                                               std::span<const Layer> layers, std::stop_token stop = {},
                                               SegmentFilter filter = SegmentFilter::defaultFilter());

} // namespace stratavue
