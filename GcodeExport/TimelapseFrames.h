#pragma once

#include "GcodeExport/CameraMotion.h"
#include "GcodeExport/ExportSettings.h"
#include "GcodeExport/PrintFraming.h"
#include "GcodeRender/GL/SceneCamera.h"

#include <glm/vec3.hpp>

#include <cstdint>

namespace stratavue {

// The job layers a timelapse shows, first ≤ last; both 0 for a job without layers.
struct TimelapseLayerSpan {
    std::int64_t first = 0;
    std::int64_t last = 0;

    bool operator==(const TimelapseLayerSpan&) const = default;
};

// Where one frame of a timelapse stands: its progress t (0 … 1) through the video, the job layer it
// shows and the fraction of that layer drawn.
struct TimelapseFramePosition {
    double progress = 0.0;
    std::int64_t layer = 0;
    double fraction = 0.0;

    bool operator==(const TimelapseFramePosition&) const = default;
};

// The wanted range brought into a job of `layerCount` layers: the lower bound into 0 … count − 1,
// the upper bound into first … count − 1.
TimelapseLayerSpan clampLayerRange(ExportLayerRange range, std::int64_t layerCount);

// Frame `frame` of `frameCount`: t = frame ÷ (count − 1) (1 for a single frame), and the layer
// position t × (last − first + 1) + first split into its layer (at most last) and the fraction of it
// drawn (at most 1): the first frame shows the first layer not yet begun, the last frame the last
// layer complete.
TimelapseFramePosition timelapseFramePosition(std::int64_t frame, std::int64_t frameCount, TimelapseLayerSpan span);
// The same at a progress t through the video, clamped to 0 … 1.
TimelapseFramePosition timelapseFramePositionAt(double progress, TimelapseLayerSpan span);

// The camera's starting direction from its target: (0.9, 0.75, 1.0) normalised.
glm::vec3 timelapseStartOffset();

// One distance for the whole video: the farthest of the distances at which the print fits the frame
// seen from each frame's place along the motion, so that it fits at every angle and never zooms.
float timelapseDistance(const PrintFraming& framing, const CameraMotion& motion, std::int64_t frameCount);

// The camera at progress t: along motion.offset(start offset, t) from the print at the distance,
// looking at it with +y up, its picture centred in the frame.
SceneCamera timelapseCamera(const PrintFraming& framing, float distance, const CameraMotion& motion, double progress);

} // namespace stratavue
