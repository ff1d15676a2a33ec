/*
 * Applies a placement as a matrix or directly to a point, and undoes it for a point.
 */
#include "GcodeRender/SceneTransform.h"

#include <glm/gtc/matrix_transform.hpp>

namespace stratavue {

glm::mat4 SceneTransform::matrix() const
{
    glm::mat4 m = glm::translate(glm::mat4(1.0f), translation) * glm::mat4_cast(rotation);
    return glm::scale(m, scale);
}

glm::vec3 SceneTransform::apply(const glm::vec3& point) const { return translation + rotation * (scale * point); }

glm::vec3 SceneTransform::applyInverse(const glm::vec3& point) const
{
    // Undoes the steps in reverse order; every scale component must be non-zero.
    return (glm::inverse(rotation) * (point - translation)) / scale;
}

} // namespace stratavue
