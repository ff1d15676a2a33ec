/*
 * Grows a box point by point from inverted infinities, and guards the queries so that a box
 * nothing was added to gives zeros or no corners instead of infinities or NaN.
 */
#include "GcodeCore/BoundingBox.h"

#include <glm/common.hpp>

namespace stratavue {

namespace {
bool ordered(const glm::vec3& lo, const glm::vec3& hi) { return lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z; }
} // namespace

bool BoundingBox::isEmpty() const { return max.x < min.x || max.y < min.y || max.z < min.z; }

glm::vec3 BoundingBox::size() const { return ordered(min, max) ? max - min : glm::vec3(0.0f); }

glm::vec3 BoundingBox::center() const { return ordered(min, max) ? (min + max) * 0.5f : glm::vec3(0.0f); }

void BoundingBox::expand(const glm::vec3& point)
{
    // The starting infinities lose to the first finite point, which becomes both corners.
    min = glm::min(min, point);
    max = glm::max(max, point);
}

std::vector<glm::vec3> BoundingBox::corners() const
{
    if (isEmpty()) {
        return {};
    }
    std::vector<glm::vec3> result;
    result.reserve(8);
    // Each bit of i picks max on one axis: 5 gives (max.x, min.y, max.z).
    for (int i = 0; i < 8; ++i) {
        result.emplace_back((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
    }
    return result;
}

} // namespace stratavue
