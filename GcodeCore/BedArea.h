#pragma once

#include <glm/vec2.hpp>

namespace stratavue {

// The rectangle of the bed a file declares, in its own coordinates (mm): PrusaSlicer's bed shape,
// Orca's printable area, Cura's machine width and depth.
struct BedArea {
    glm::dvec2 min{0.0};
    glm::dvec2 max{0.0};

    bool operator==(const BedArea&) const = default;

    double width() const { return max.x - min.x; }
    double depth() const { return max.y - min.y; }
    // Whether a point lies on the bed, its edges included.
    bool contains(double x, double y) const
    {
        constexpr double edge = 0.01; // mm: the rounding of a point written on the bed's edge
        return x >= min.x - edge && x <= max.x + edge && y >= min.y - edge && y <= max.y + edge;
    }
};

} // namespace stratavue
