#pragma once

#include "GcodeRender/GL/WorldBox.h"

#include <glm/glm.hpp>

namespace stratavue {

// The orthographic view of a shadow map from a directional light, fitted around what casts a shadow
// and deep enough for what receives one. Plain maths with no OpenGL.
struct ShadowProjection {
    glm::mat4 lightFromWorld{1.0f}; // world to the light's clip space
    glm::mat4 shadowMatrix{1.0f};   // world to the map's texture coordinates and depth
    float bias = 0.0f;              // constant depth bias, in the map's depth units
    float texel = 0.0f;             // a texel's width in world units

    bool operator==(const ShadowProjection&) const = default;

    // `toLight` points towards the light (need not be unit length); `depthBias` scales the bias of half
    // a layer height (0.1 mm in a scene of metres); `mapSize` is the map's side in texels. The casters
    // must not be empty.
    static ShadowProjection fit(const WorldBox& casters, const WorldBox& receivers, glm::vec3 toLight, float depthBias,
                                int mapSize);
};

} // namespace stratavue
