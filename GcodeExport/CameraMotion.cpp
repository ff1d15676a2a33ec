/*
 * Computes where the camera sits relative to its target as a video advances.
 */
#include "GcodeExport/CameraMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace stratavue {

glm::vec3 CameraMotion::offset(glm::vec3 startOffset, double progress) const
{
    if (kind_ == Kind::fixed)
        return startOffset;
    const auto angle = static_cast<float>(std::clamp(progress, 0.0, 1.0) * degrees_ * std::numbers::pi / 180.0);
    const float cosine = std::cos(angle);
    const float sine = std::sin(angle);
    // A quarter turn takes (0, 0, 1) to (1, 0, 0); height and distance stay the same.
    return {startOffset.x * cosine + startOffset.z * sine, startOffset.y,
            -startOffset.x * sine + startOffset.z * cosine};
}

} // namespace stratavue
