#pragma once

#include "GcodeCore/BoundingBox.h"

#include <glm/glm.hpp>

#include <array>
#include <limits>

namespace stratavue {

// A box in world coordinates, grown box by box; empty until the first one.
struct WorldBox {
    glm::vec3 min{std::numeric_limits<float>::max()};
    glm::vec3 max{-std::numeric_limits<float>::max()};

    bool operator==(const WorldBox&) const = default;

    bool isEmpty() const { return min.x > max.x; }
    void expand(const WorldBox& other);
    std::array<glm::vec3, 8> corners() const;
    // Whether `other` is this box but for at most `layers` layers `pitch` apart stacked along `up` (unit
    // length): the same footprint within half a layer, a few layers more or less. False for empty boxes.
    bool alikeButForLayers(const WorldBox& other, glm::vec3 up, float pitch, float layers) const;
    // The box around `box`'s corners moved by `matrix`; empty for an empty box.
    static WorldBox transformed(const BoundingBox& box, const glm::mat4& matrix);
};

} // namespace stratavue
