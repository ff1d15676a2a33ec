#pragma once

#include <glm/vec3.hpp>

#include <cstddef>
#include <functional>

namespace stratavue {

// Three corners of a model facet in millimetres: what the model readers hand to the slicer.
struct Triangle {
    glm::vec3 a{0.0f};
    glm::vec3 b{0.0f};
    glm::vec3 c{0.0f};

    bool operator==(const Triangle&) const = default;

    // Unit normal of (b − a) × (c − a); zero when that cross product has no length.
    glm::vec3 normal() const;
    float minimumZ() const;
    float maximumZ() const;
    // True when the squared cross product is not a normal positive float (zero, subnormal,
    // infinite or NaN): zero-area, needle-thin and non-finite facets.
    bool isDegenerate() const;
};

} // namespace stratavue

template <>
struct std::hash<stratavue::Triangle> {
    std::size_t operator()(const stratavue::Triangle& triangle) const noexcept;
};
