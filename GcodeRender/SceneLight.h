#pragma once

#include "GcodeRender/RenderColor.h"
#include "GcodeRender/SceneTransform.h"

#include <glm/vec3.hpp>

namespace stratavue {

// A directional light of the stage. It hangs under the light root, so its direction is in
// print coordinates (z up); the root's transform turns it into world space.
struct SceneLight {
    glm::vec3 directionToLight{0.0f, 0.0f, 1.0f}; // unit vector from the print towards the light
    SceneTransform transform; // at directionToLight, its −z axis looking at the origin, up (0, 1, 0)
    float intensity = 0.0f;
    RenderColor color{1.0f, 1.0f, 1.0f, 1.0f};
    bool castsShadow = false;
    float shadowMaximumDistance = 5.0f; // metres
    float shadowDepthBias = 1.0f;

    bool operator==(const SceneLight&) const = default;
};

} // namespace stratavue
