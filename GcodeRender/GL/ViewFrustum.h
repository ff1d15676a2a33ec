#pragma once

#include "GcodeCore/BoundingBox.h"

#include <glm/glm.hpp>

#include <array>

namespace stratavue {

// The six planes of a clip matrix's frustum (a, b, c, d: inside when a·x + b·y + c·z + d ≥ 0), in the
// coordinates the matrix takes: a mesh's own, for a view-projection times its model matrix.
struct ViewFrustum {
    std::array<glm::vec4, 6> planes{};

    bool operator==(const ViewFrustum&) const = default;

    static ViewFrustum of(const glm::mat4& clip);
    // True when `box` lies wholly outside one of the planes; an empty box is never outside.
    bool excludes(const BoundingBox& box) const;
};

} // namespace stratavue
