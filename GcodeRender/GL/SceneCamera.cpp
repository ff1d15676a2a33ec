/*
 * Describes a view as an orbit: azimuth and elevation place the eye on a sphere of radius
 * `distance` around the target plus pan, and the matrices and clip planes are worked out from
 * these fields at each call.
 */
#include "GcodeRender/GL/SceneCamera.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace stratavue {

namespace {
// Keeps the near plane positive for a degenerate distance.
constexpr float minimumDistance = 1e-6f;
} // namespace

SceneCamera SceneCamera::looking(glm::vec3 target, glm::vec3 direction, float distance)
{
    SceneCamera camera;
    camera.target = target;
    camera.distance = distance;
    const float length = glm::length(direction);
    // A zero or non-finite direction leaves the angles at their defaults. Otherwise azimuth counts
    // from +z towards +x: (1, 0, 0) gives 90° and elevation 0.
    if (length > 0.0f && std::isfinite(length)) {
        const glm::vec3 d = direction / length;
        camera.azimuth = std::atan2(d.x, d.z);
        // Rounding can push d.y just past 1, where asin gives NaN.
        camera.elevation = std::asin(std::clamp(d.y, -1.0f, 1.0f));
    }
    return camera;
}

SceneCamera SceneCamera::threeQuarter(glm::vec3 target, float distance)
{
    return looking(target, glm::vec3(0.9f, 0.75f, 1.0f), distance);
}

glm::vec3 SceneCamera::lookAtPoint() const { return target + pan; }

glm::vec3 SceneCamera::eyePosition() const
{
    const float ce = std::cos(elevation);
    const glm::vec3 d(ce * std::sin(azimuth), std::sin(elevation), ce * std::cos(azimuth));
    return lookAtPoint() + distance * d;
}

// Scales with the distance as the far plane does, so zooming keeps their ratio.
float SceneCamera::nearPlane() const { return std::max(distance, minimumDistance) * nearPlaneFactor; }

float SceneCamera::farPlane() const { return std::max(distance, minimumDistance) * farPlaneFactor; }

glm::mat4 SceneCamera::viewMatrix() const
{
    return glm::lookAt(eyePosition(), lookAtPoint(), glm::vec3(0.0f, 1.0f, 0.0f));
}

glm::mat4 SceneCamera::projectionMatrix(float aspect) const
{
    // A view of zero height can give an infinite or NaN aspect, which falls back to 1.
    const float safeAspect = aspect > 0.0f && std::isfinite(aspect) ? aspect : 1.0f;
    return glm::perspective(glm::radians(verticalFieldOfViewDegrees), safeAspect, nearPlane(), farPlane());
}

} // namespace stratavue
