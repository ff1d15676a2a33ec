#include "GcodeExport/TimelapseFrames.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace stratavue {

TimelapseLayerSpan clampLayerRange(ExportLayerRange range, std::int64_t layerCount)
{
    if (layerCount <= 0)
        return {};
    const std::int64_t first = std::clamp<std::int64_t>(range.lower, 0, layerCount - 1);
    const std::int64_t last = std::clamp<std::int64_t>(range.upper, first, layerCount - 1);
    return {first, last};
}

TimelapseFramePosition timelapseFramePosition(std::int64_t frame, std::int64_t frameCount, TimelapseLayerSpan span)
{
    const double progress = frameCount <= 1 ? 1.0 : static_cast<double>(frame) / static_cast<double>(frameCount - 1);
    const double position = progress * static_cast<double>(span.last - span.first) + static_cast<double>(span.first);
    const std::int64_t layer = std::min(static_cast<std::int64_t>(position), span.last);
    return {progress, layer, position - static_cast<double>(layer)};
}

glm::vec3 timelapseStartOffset() { return glm::normalize(glm::vec3(0.9f, 0.75f, 1.0f)); }

SceneCamera timelapseCamera(glm::vec3 target, float distance, const CameraMotion& motion, double progress)
{
    // The turned offset keeps its unit length, so the eye stands `distance` from the target.
    return SceneCamera::looking(target, motion.offset(timelapseStartOffset(), progress), distance);
}

} // namespace stratavue
