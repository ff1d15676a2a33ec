/*
 * Grows, compares and transforms axis-aligned boxes. An empty box has its limits inverted, so the
 * first point or box added needs no special case.
 */
#include "GcodeRender/GL/WorldBox.h"

namespace stratavue {

void WorldBox::expand(const WorldBox& other)
{
    min = glm::min(min, other.min);
    max = glm::max(max, other.max);
}

std::array<glm::vec3, 8> WorldBox::corners() const
{
    std::array<glm::vec3, 8> result;
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i pick x, y and z: corner 5 is max x, min y, max z.
        result[static_cast<std::size_t>(i)] = {(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y,
                                               (i & 4) ? max.z : min.z};
    }
    return result;
}

bool WorldBox::alikeButForLayers(const WorldBox& other, glm::vec3 up, float pitch, float layers) const
{
    if (isEmpty() || other.isEmpty() || !(pitch > 0.0f)) {
        return false;
    }
    // With pitch 0.2, three layers and up along z, x and y may differ by 0.1 and z by 0.7.
    const glm::vec3 tolerance = glm::vec3(pitch * 0.5f) + glm::abs(up) * (layers * pitch);
    return glm::all(glm::lessThanEqual(glm::abs(min - other.min), tolerance)) &&
           glm::all(glm::lessThanEqual(glm::abs(max - other.max), tolerance));
}

WorldBox WorldBox::transformed(const BoundingBox& box, const glm::mat4& matrix)
{
    WorldBox result;
    if (box.isEmpty()) {
        return result;
    }
    const WorldBox local{box.min, box.max};
    for (const glm::vec3& corner : local.corners()) {
        // w is dropped undivided, so the matrix must be affine.
        const glm::vec3 p = glm::vec3(matrix * glm::vec4(corner, 1.0f));
        result.min = glm::min(result.min, p);
        result.max = glm::max(result.max, p);
    }
    return result;
}

} // namespace stratavue
