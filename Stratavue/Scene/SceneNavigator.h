#pragma once

#include "GcodeCore/BoundingBox.h"
#include "GcodeRender/GL/SceneCamera.h"
#include "Stratavue/Player/Viewpoint.h"
#include "Stratavue/Scene/CameraRig.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <optional>

namespace stratavue {

// The camera of a scene view as plain maths, without OpenGL: the orbit rig and the orbit centre it
// was last placed around, the three viewpoints, orbit, pan and zoom with their limits, and the ray
// under a pointer that the hover follows. Distances are in world units (metres, y up).
class SceneNavigator {
public:
    static constexpr float orbitRadiansPerPoint = 0.008f;
    // A pan moves the look-at point by this share of the camera distance per point.
    static constexpr float panScale = 0.0016f;
    // ±(π/2 − 0.05): the eye never reaches the poles, where the up vector stops working.
    static constexpr float elevationLimit = 1.5207963f;
    static constexpr float zoomFactorPerStep = 1.12f;
    static constexpr float maximumZoomSteps = 3.0f;
    // The distance stays within these multiples of the scene's framing distance.
    static constexpr float nearestFraming = 0.15f;
    static constexpr float farthestFraming = 6.0f;
    // The hover bubble's centre keeps this far inside the view's left and right edges.
    static constexpr float bubbleInset = 40.0f;

    struct Ray {
        glm::vec3 origin{0.0f};
        glm::vec3 direction{0.0f, 0.0f, -1.0f}; // unit length
    };

    // From the orbit centre towards the eye: isometric (0.9, 0.75, 1), top (0, 1, 0.001), front (0, 0.08, 1).
    static glm::vec3 direction(Viewpoint viewpoint);
    // The rig of a new view: the isometric direction at distance 1, no pan.
    static CameraRig initialRig();

    const CameraRig& rig() const { return rig_; }
    glm::vec3 appliedTarget() const { return appliedTarget_; }

    // Frames `viewpoint`: its direction, the framing distance, no pan.
    void applyViewpoint(Viewpoint viewpoint, float framingDistance);
    // Records the orbit centre the camera is placed around (after every change of the rig).
    void place(glm::vec3 target) { appliedTarget_ = target; }
    // Turns by a drag of (dx, dy) points; the azimuth is never wrapped, the elevation stops at the limit.
    void orbit(glm::vec2 delta);
    // Shifts the look-at point by a drag or scroll of (dx, dy) points, the same share of the view at any zoom.
    void pan(glm::vec2 delta);
    // Zooms by `steps` (positive: closer; not finite: 0; at most 3 either way), then keeps the distance
    // within the framing limits, also for 0 steps.
    void zoom(float steps, float framingDistance);

    // The camera the renderer draws with: the rig around the applied target, with the same field of
    // view as the pick ray.
    SceneCamera camera() const;
    // The ray from the eye through a point (top-left origin) of a view of `size`; none for an empty
    // view or a degenerate camera.
    std::optional<Ray> pickRay(glm::vec2 point, glm::vec2 size) const;
    // Where a ray first meets a box (its origin when it starts inside); none when it misses.
    static std::optional<glm::vec3> entryPoint(const Ray& ray, const BoundingBox& box);
    // The bubble's centre x for a pointer at x in a view `width` wide.
    static float bubbleCentreX(float x, float width);

private:
    CameraRig rig_ = initialRig();
    glm::vec3 appliedTarget_{0.0f};
};

} // namespace stratavue
