/*
 * Fits an orthographic light view to the casters' box, widens its depth range to take in the
 * receivers, and derives the lookup matrix, bias and texel size from it. Receivers don't widen the
 * map sideways, which keeps its texels for the casters.
 */
#include "GcodeRender/GL/ShadowProjection.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace stratavue {

ShadowProjection ShadowProjection::fit(const WorldBox& casters, const WorldBox& receivers, glm::vec3 toLight,
                                       float depthBias, int mapSize)
{
    toLight = glm::normalize(toLight);
    const glm::vec3 centre = (casters.min + casters.max) * 0.5f;
    // The floor keeps the eye apart from the centre when the box is a single point.
    const float radius = std::max(glm::length(casters.max - casters.min) * 0.5f, 1e-4f);
    // An up vector nearly parallel to the view direction would make lookAt degenerate.
    const glm::vec3 up = std::abs(toLight.y) > 0.99f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::mat4 lightView = glm::lookAt(centre + toLight * radius * 2.0f, centre, up);

    glm::vec3 low(std::numeric_limits<float>::max());
    glm::vec3 high(-std::numeric_limits<float>::max());
    for (const glm::vec3& corner : casters.corners()) {
        const glm::vec3 p = glm::vec3(lightView * glm::vec4(corner, 1.0f));
        low = glm::min(low, p);
        high = glm::max(high, p);
    }
    // Receivers behind the casters still need depths inside the map's range.
    for (const glm::vec3& corner : receivers.corners()) {
        const float z = (lightView * glm::vec4(corner, 1.0f)).z;
        low.z = std::min(low.z, z);
        high.z = std::max(high.z, z);
    }
    const glm::vec2 margin = (glm::vec2(high) - glm::vec2(low)) * 0.02f + glm::vec2(1e-5f);
    // The view looks down negative z, so the highest z is nearest: z from -4 to -2 gives distances
    // 2 to 4, plus the slack.
    const float nearDistance = -high.z - radius * 0.01f;
    const float farDistance = -low.z + radius * 0.01f;
    const glm::mat4 lightProjection =
        glm::ortho(low.x - margin.x, high.x + margin.x, low.y - margin.y, high.y + margin.y, nearDistance, farDistance);
    ShadowProjection result;
    result.lightFromWorld = lightProjection * lightView;
    // Maps clip coordinates from -1..1 to 0..1, scaling before moving.
    const glm::mat4 toTexture =
        glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    result.shadowMatrix = toTexture * result.lightFromWorld;
    const float biasScale = std::isfinite(depthBias) ? std::max(depthBias, 0.0f) : 1.0f;
    // Map depth spans 0 to 1, so the bias shrinks as the range grows: scale 1 over a range of 2
    // gives 0.00005.
    result.bias = biasScale * 0.0001f / std::max(farDistance - nearDistance, 1e-6f);
    const glm::vec2 extent = glm::vec2(high) - glm::vec2(low) + margin * 2.0f;
    result.texel = std::max(extent.x, extent.y) / static_cast<float>(mapSize);
    return result;
}

} // namespace stratavue
