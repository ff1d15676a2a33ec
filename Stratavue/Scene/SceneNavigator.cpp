/*
 * Keeps an orbit camera as angles, distance and pan, and turns view points into rays for picking.
 * Viewpoints, drags and zooms change only rig_; place sets the orbit centre separately, and both
 * camera and pickRay combine the two, so the drawn picture and the picking agree once place has
 * run. entryPoint then finds where such a ray meets a box.
 */
#include "Stratavue/Scene/SceneNavigator.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace stratavue {

glm::vec3 SceneNavigator::direction(Viewpoint viewpoint)
{
    switch (viewpoint) {
    case Viewpoint::isometric:
        return {0.9f, 0.75f, 1.0f};
    // Not straight down: the view direction must never be parallel to the up vector.
    case Viewpoint::top:
        return {0.0f, 1.0f, 0.001f};
    case Viewpoint::front:
        return {0.0f, 0.08f, 1.0f};
    }
    return {0.9f, 0.75f, 1.0f};
}

CameraRig SceneNavigator::initialRig()
{
    CameraRig rig;
    // The angles applyViewpoint derives from (0.9, 0.75, 1): atan2(0.9, 1) = 0.7328 and asin(0.75
    // / 1.5403) = 0.5086.
    rig.azimuth = 0.7328f;
    rig.elevation = 0.5086f;
    rig.distance = 1.0f;
    return rig;
}

void SceneNavigator::applyViewpoint(Viewpoint viewpoint, float framingDistance)
{
    const glm::vec3 d = glm::normalize(direction(viewpoint));
    rig_.azimuth = std::atan2(d.x, d.z);
    // The clamp keeps rounding in normalize from pushing asin outside its domain, which would give
    // NaN.
    rig_.elevation = std::asin(std::clamp(d.y, -1.0f, 1.0f));
    rig_.distance = framingDistance;
    rig_.pan = glm::vec3(0.0f);
}

void SceneNavigator::orbit(glm::vec2 delta)
{
    rig_.azimuth -= orbitRadiansPerPoint * delta.x;
    // The top viewpoint starts at about 1.5698, beyond the limit, so the first orbit brings it to
    // at most 1.5208.
    rig_.elevation = std::clamp(rig_.elevation + orbitRadiansPerPoint * delta.y, -elevationLimit, elevationLimit);
}

void SceneNavigator::pan(glm::vec2 delta) { rig_.panBy(delta, panScale); }

void SceneNavigator::zoom(float steps, float framingDistance)
{
    const float s = std::isfinite(steps) ? std::clamp(steps, -maximumZoomSteps, maximumZoomSteps) : 0.0f;
    // Positive steps shorten the distance: one step from 1.0 gives 1 / 1.12 = 0.893.
    float distance = rig_.distance * std::pow(zoomFactorPerStep, -s);
    distance = std::min(distance, farthestFraming * framingDistance);
    distance = std::max(distance, nearestFraming * framingDistance);
    rig_.distance = distance;
}

SceneCamera SceneNavigator::camera() const
{
    SceneCamera camera;
    camera.target = appliedTarget_;
    camera.azimuth = rig_.azimuth;
    camera.elevation = rig_.elevation;
    camera.distance = rig_.distance;
    camera.pan = rig_.pan;
    return camera;
}

std::optional<SceneNavigator::Ray> SceneNavigator::pickRay(glm::vec2 point, glm::vec2 size) const
{
    // Written as negated comparisons so that NaN sizes are refused too.
    if (!(size.x > 0.0f) || !(size.y > 0.0f)) {
        return std::nullopt;
    }
    const glm::vec3 eye = rig_.eyePosition(appliedTarget_);
    glm::vec3 forward = rig_.lookAt(appliedTarget_) - eye;
    if (glm::length(forward) <= 1e-9f) {
        return std::nullopt;
    }
    forward = glm::normalize(forward);
    glm::vec3 right = glm::cross(forward, glm::vec3(0.0f, 1.0f, 0.0f));
    if (glm::length(right) <= 1e-6f) {
        return std::nullopt;
    }
    right = glm::normalize(right);
    const glm::vec3 up = glm::cross(right, forward);
    // The same vertical field of view and aspect as the projection the view draws with.
    const float k = std::tan(glm::radians(SceneCamera::verticalFieldOfViewDegrees) / 2.0f);
    // In an 800 by 400 view the point (600, 100) gives px = 0.5 * k * 2 = k and py = 0.5 * k; y is
    // flipped because points grow downwards.
    const float px = (2.0f * point.x / size.x - 1.0f) * k * (size.x / size.y);
    const float py = (1.0f - 2.0f * point.y / size.y) * k;
    return Ray{eye, glm::normalize(forward + px * right + py * up)};
}

std::optional<glm::vec3> SceneNavigator::entryPoint(const Ray& ray, const BoundingBox& box)
{
    // Starting at 0 ignores what lies behind the origin. From z = 5 looking along -z, a box from
    // -1 to 1 is entered at 4 and left at 6.
    float tNear = 0.0f;
    float tFar = std::numeric_limits<float>::max();
    for (int axis = 0; axis < 3; ++axis) {
        const float o = ray.origin[axis];
        const float d = ray.direction[axis];
        const float low = box.min[axis];
        const float high = box.max[axis];
        // A ray parallel to this pair of faces never crosses them, so it misses unless its origin
        // lies between them.
        if (std::abs(d) < 1e-9f) {
            if (o < low || o > high) {
                return std::nullopt;
            }
            continue;
        }
        const float t1 = (low - o) / d;
        const float t2 = (high - o) / d;
        tNear = std::max(tNear, std::min(t1, t2));
        tFar = std::min(tFar, std::max(t1, t2));
    }
    if (tNear > tFar) {
        return std::nullopt;
    }
    return ray.origin + ray.direction * tNear;
}

float SceneNavigator::bubbleCentreX(float x, float width)
{
    // Width 300 allows 40 to 260; below width 80 the upper bound is raised to 40, as std::clamp
    // needs ordered bounds.
    return std::clamp(x, bubbleInset, std::max(width - bubbleInset, bubbleInset));
}

} // namespace stratavue
