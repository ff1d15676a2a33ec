#pragma once

#include "GcodeCore/BoundingBox.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <optional>

namespace stratavue {

// A fixed isometric view of print millimetres (Z up) onto a flat picture: X and Y run
// down-left and down-right at 30°, Z straight up; then scaled and offset.
struct IsometricProjection {
    double scale = 1.0;     // picture units per millimetre
    glm::dvec2 offset{0.0}; // added after scaling

    bool operator==(const IsometricProjection&) const = default;

    // Unscaled: ((x − y) × 0.8660254, z − 0.5 × (x + y)).
    static glm::dvec2 project(const glm::vec3& point);
    // The projected point, scaled and offset into the picture.
    glm::dvec2 point(const glm::vec3& point) const { return project(point) * scale + offset; }

    // The projection that centres the box in the area with `margin` (a fraction of the size)
    // free on each side; none for an empty or degenerate box, an empty area or a margin ≥ 0.5.
    static std::optional<IsometricProjection> fitting(const BoundingBox& bounds, glm::dvec2 size, double margin);
};

} // namespace stratavue
