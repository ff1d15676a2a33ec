/*
 * Takes the frustum's planes straight from a clip matrix and tests boxes by the sign of the
 * distance alone, so the planes stay unnormalised.
 */
#include "GcodeRender/GL/ViewFrustum.h"

namespace stratavue {

ViewFrustum ViewFrustum::of(const glm::mat4& clip)
{
    const glm::vec4 row0(clip[0][0], clip[1][0], clip[2][0], clip[3][0]);
    const glm::vec4 row1(clip[0][1], clip[1][1], clip[2][1], clip[3][1]);
    const glm::vec4 row2(clip[0][2], clip[1][2], clip[2][2], clip[3][2]);
    const glm::vec4 row3(clip[0][3], clip[1][3], clip[2][3], clip[3][3]);
    // From -w ≤ x comes row3 + row0, from x ≤ w row3 - row0; y and z follow alike.
    return {{row3 + row0, row3 - row0, row3 + row1, row3 - row1, row3 + row2, row3 - row2}};
}

bool ViewFrustum::excludes(const BoundingBox& box) const
{
    if (box.isEmpty()) {
        return false;
    }
    for (const glm::vec4& plane : planes) {
        // If even the corner farthest along the plane's normal is outside, the whole box is.
        const glm::vec3 farthest(plane.x > 0.0f ? box.max.x : box.min.x, plane.y > 0.0f ? box.max.y : box.min.y,
                                 plane.z > 0.0f ? box.max.z : box.min.z);
        if (plane.x * farthest.x + plane.y * farthest.y + plane.z * farthest.z + plane.w < 0.0f) {
            return true;
        }
    }
    return false;
}

} // namespace stratavue
