#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace stratavue {

// The orbit camera of a 3D view, in world units with +Y up. Plain value; single precision.
struct CameraRig {
    float azimuth = 0.0f;   // radians about +Y; 0 puts the eye on the +Z side of the target
    float elevation = 0.0f; // radians above the horizontal plane through the target
    float distance = 1.0f;  // from the look-at point to the eye
    glm::vec3 pan{0.0f};    // offset of the look-at point from the target

    bool operator==(const CameraRig&) const = default;

    // The point looked at: target + pan.
    glm::vec3 lookAt(const glm::vec3& target) const { return target + pan; }
    // Where the eye stands for an orbit around `target`; aim it at lookAt(target) with +Y up.
    glm::vec3 eyePosition(const glm::vec3& target) const;
    // Shifts the look-at point in the camera's plane by a pointer movement; `scale` is the
    // shift per unit of movement relative to `distance`. Angles and distance stay.
    void panBy(const glm::vec2& delta, float scale);
};

} // namespace stratavue
