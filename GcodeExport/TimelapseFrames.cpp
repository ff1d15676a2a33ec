/*
 * Turns a frame number into progress through the video, from which both the layer position in a
 * clamped span and the camera's direction follow. The functions keep no state: the caller passes
 * in the span and the distance, which is computed once over all frames.
 */
#include "GcodeExport/TimelapseFrames.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace stratavue {

TimelapseLayerSpan clampLayerRange(ExportLayerRange range, std::int64_t layerCount)
{
    // Without layers the upper limit below would be −1, under the lower limit 0, which std::clamp
    // does not allow.
    if (layerCount <= 0)
        return {};
    const std::int64_t first = std::clamp<std::int64_t>(range.lower, 0, layerCount - 1);
    // Clamping from first turns a reversed range into one layer: 8 to 3 of 10 layers gives 8 to 8.
    const std::int64_t last = std::clamp<std::int64_t>(range.upper, first, layerCount - 1);
    return {first, last};
}

TimelapseFramePosition timelapseFramePosition(std::int64_t frame, std::int64_t frameCount, TimelapseLayerSpan span)
{
    const double progress = frameCount <= 1 ? 1.0 : static_cast<double>(frame) / static_cast<double>(frameCount - 1);
    return timelapseFramePositionAt(progress, span);
}

TimelapseFramePosition timelapseFramePositionAt(double progress, TimelapseLayerSpan span)
{
    progress = std::clamp(progress, 0.0, 1.0);
    // Every layer of the span gets an equal share of the video, the last one included: the position
    // runs to just past the top layer, so that the video ends on the finished print.
    const double position =
        progress * static_cast<double>(span.last - span.first + 1) + static_cast<double>(span.first);
    // For span 2 to 4, progress 0.5 gives position 3.5: layer 3, half drawn. Progress 1 gives 5,
    // held to layer 4 with fraction 1.
    const std::int64_t layer = std::min(static_cast<std::int64_t>(position), span.last);
    return {progress, layer, std::min(position - static_cast<double>(layer), 1.0)};
}

glm::vec3 timelapseStartOffset() { return glm::normalize(glm::vec3(0.9f, 0.75f, 1.0f)); }

float timelapseDistance(const PrintFraming& framing, const CameraMotion& motion, std::int64_t frameCount)
{
    // Progress does not depend on the span, so a default one serves.
    const TimelapseLayerSpan anySpan{};
    float distance = 0.0f;
    for (std::int64_t frame = 0; frame < std::max<std::int64_t>(frameCount, 1); ++frame) {
        const double progress = timelapseFramePosition(frame, frameCount, anySpan).progress;
        distance = std::max(distance, framing.fittingDistance(motion.offset(timelapseStartOffset(), progress)));
    }
    return distance;
}

SceneCamera timelapseCamera(const PrintFraming& framing, float distance, const CameraMotion& motion, double progress)
{
    return framing.camera(motion.offset(timelapseStartOffset(), progress), distance);
}

} // namespace stratavue
