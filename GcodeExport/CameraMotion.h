#pragma once

#include <glm/vec3.hpp>

#include <array>

namespace stratavue {

// How the camera moves over a whole video: it stays where it starts, or it turns about the vertical
// axis through a number of degrees.
class CameraMotion {
public:
    enum class Kind { fixed, orbit };

    static constexpr CameraMotion fixed() { return CameraMotion(Kind::fixed, 0.0); }
    static constexpr CameraMotion orbit(double degrees) { return CameraMotion(Kind::orbit, degrees); }

    constexpr Kind kind() const { return kind_; }
    // The turn of an orbit; 0 for a fixed camera.
    constexpr double degrees() const { return degrees_; }

    // The camera's offset from its target at progress t (clamped to 0…1) of the video: a fixed
    // camera keeps it, an orbit turns it about +Y by t × degrees.
    glm::vec3 offset(glm::vec3 startOffset, double progress) const;

    bool operator==(const CameraMotion&) const = default;

private:
    constexpr CameraMotion(Kind kind, double degrees) : kind_(kind), degrees_(degrees) {}

    Kind kind_;
    double degrees_;
};

// The motions offered to the user, in this order.
inline constexpr std::array<CameraMotion, 4> cameraMotionChoices{CameraMotion::fixed(), CameraMotion::orbit(120),
                                                                 CameraMotion::orbit(180), CameraMotion::orbit(360)};

} // namespace stratavue
