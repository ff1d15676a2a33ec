#pragma once

#include <glm/vec3.hpp>

#include <limits>
#include <vector>

namespace stratavue {

// An axis-aligned box in millimetres. The empty box has min above max on every axis.
struct BoundingBox {
    glm::vec3 min{std::numeric_limits<float>::infinity()};
    glm::vec3 max{-std::numeric_limits<float>::infinity()};

    bool operator==(const BoundingBox&) const = default;

    static BoundingBox empty() { return BoundingBox{}; }

    bool isEmpty() const;
    // max − min, or zero when the box is empty.
    glm::vec3 size() const;
    // (min + max) / 2, or zero when the box is empty.
    glm::vec3 center() const;
    void expand(const glm::vec3& point);
    // Eight corners, X fastest then Y then Z; none for an empty box.
    std::vector<glm::vec3> corners() const;
};

} // namespace stratavue
