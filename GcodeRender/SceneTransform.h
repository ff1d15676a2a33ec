#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace stratavue {

// A node's placement relative to its parent: scale, then rotation, then translation.
struct SceneTransform {
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};

    bool operator==(const SceneTransform&) const = default;

    glm::mat4 matrix() const;
    glm::vec3 apply(const glm::vec3& point) const;
    glm::vec3 applyInverse(const glm::vec3& point) const;
};

} // namespace stratavue
