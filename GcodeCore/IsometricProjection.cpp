/*
 * Projects print coordinates onto a flat picture and finds the scale and offset that fit a
 * bounding box into it. The fit projects the box's corners, measures their extent and takes the
 * smaller of the two axis scales.
 */
#include "GcodeCore/IsometricProjection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace stratavue {

namespace {
constexpr double cos30 = 0.8660254; // the fixed factor, not √3/2 to full precision
constexpr double largest = std::numeric_limits<double>::max();
} // namespace

glm::dvec2 IsometricProjection::project(const glm::vec3& point)
{
    const double x = point.x;
    const double y = point.y;
    const double z = point.z;
    return {(x - y) * cos30, z - 0.5 * (x + y)};
}

std::optional<IsometricProjection> IsometricProjection::fitting(const BoundingBox& bounds, glm::dvec2 size,
                                                                double margin)
{
    // The negated comparisons refuse a NaN size as well.
    if (bounds.isEmpty() || !(size.x > 0.0) || !(size.y > 0.0)) {
        return std::nullopt;
    }
    glm::dvec2 low{largest};
    glm::dvec2 high{-largest};
    for (const glm::vec3& corner : bounds.corners()) {
        const glm::dvec2 projected = project(corner);
        low = glm::dvec2(std::min(low.x, projected.x), std::min(low.y, projected.y));
        high = glm::dvec2(std::max(high.x, projected.x), std::max(high.y, projected.y));
    }
    const double width = high.x - low.x;
    const double height = high.y - low.y;
    if (!(width > 0.0) && !(height > 0.0)) {
        return std::nullopt;
    }
    const double usable = 1.0 - 2.0 * margin;
    // An axis without extent gets the largest double, so the other axis decides the minimum.
    const double byWidth = width > 0.0 ? size.x * usable / width : largest;
    const double byHeight = height > 0.0 ? size.y * usable / height : largest;
    const double scale = std::min(byWidth, byHeight);
    if (!(scale > 0.0) || !std::isfinite(scale)) {
        return std::nullopt;
    }
    const glm::dvec2 centre = (low + high) / 2.0;
    // Brings the extent's centre to the picture's middle: size 200, centre 10 and scale 4 give
    // offset 60, and 10 × 4 + 60 = 100.
    return IsometricProjection{scale, size / 2.0 - centre * scale};
}

} // namespace stratavue
