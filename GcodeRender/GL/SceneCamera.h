#pragma once

#include <glm/glm.hpp>

namespace stratavue {

// Perspective orbit camera of a 3D view: where the eye is, where it looks and how it projects.
// Plain maths with no OpenGL; angles in radians, lengths in world units (metres, y up).
struct SceneCamera {
    static constexpr float verticalFieldOfViewDegrees = 40.0f;
    // Near and far planes as multiples of `distance`, so the view can come within millimetres of a print.
    static constexpr float nearPlaneFactor = 0.02f;
    static constexpr float farPlaneFactor = 200.0f;

    glm::vec3 target{0.0f}; // the orbit centre
    float azimuth = 0.0f;   // about the vertical axis; 0 puts the eye on the +z side of the target
    float elevation = 0.0f; // above the horizontal plane through the target
    float distance = 1.0f;  // from the look-at point to the eye
    glm::vec3 pan{0.0f};    // offset of the look-at point from the target

    bool operator==(const SceneCamera&) const = default;

    // A camera on the target looking along -direction (direction points from the target to the eye).
    static SceneCamera looking(glm::vec3 target, glm::vec3 direction, float distance);
    // The fixed three-quarter view: from (0.9, 0.75, 1.0) towards the target.
    static SceneCamera threeQuarter(glm::vec3 target, float distance);

    // target + pan.
    glm::vec3 lookAtPoint() const;
    // lookAtPoint + distance × (cos e · sin a, sin e, cos e · cos a).
    glm::vec3 eyePosition() const;
    float nearPlane() const;
    float farPlane() const;
    // World to eye space, looking from the eye at lookAtPoint with +y up.
    glm::mat4 viewMatrix() const;
    // Eye space to clip space (OpenGL depth range −1…1) for a width ÷ height aspect ratio.
    glm::mat4 projectionMatrix(float aspect) const;
};

} // namespace stratavue
