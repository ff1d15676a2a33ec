/*
 * Derives a facet's unit normal, height range, degeneracy and hash from its corners; the normal
 * and the degeneracy test share one cross product, whose length is twice the facet's area.
 */
#include "GcodeCore/Triangle.h"

#include "GcodeCore/HashCombine.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace stratavue {

namespace {
glm::vec3 crossProduct(const Triangle& t) { return glm::cross(t.b - t.a, t.c - t.a); }
} // namespace

glm::vec3 Triangle::normal() const
{
    const glm::vec3 n = crossProduct(*this);
    const float squared = glm::dot(n, n);
    // Written as a negation so that NaN, which fails every ordered comparison, also returns the
    // zero vector.
    if (!(squared > 0.0f)) {
        return glm::vec3(0.0f);
    }
    return n / std::sqrt(squared);
}

float Triangle::minimumZ() const { return std::min({a.z, b.z, c.z}); }

float Triangle::maximumZ() const { return std::max({a.z, b.z, c.z}); }

bool Triangle::isDegenerate() const
{
    const glm::vec3 n = crossProduct(*this);
    const float squared = n.x * n.x + n.y * n.y + n.z * n.z;
    return !(std::isnormal(squared) && squared > 0.0f);
}

} // namespace stratavue

// Must agree with operator==, which treats 0.0 and -0.0 as equal; corner order counts in that
// comparison.
std::size_t std::hash<stratavue::Triangle>::operator()(const stratavue::Triangle& triangle) const noexcept
{
    std::size_t seed = 0;
    for (const glm::vec3* corner : {&triangle.a, &triangle.b, &triangle.c}) {
        for (int axis = 0; axis < 3; ++axis) {
            stratavue::hashCombine(seed, stratavue::hashableNumber((*corner)[axis]));
        }
    }
    return seed;
}
