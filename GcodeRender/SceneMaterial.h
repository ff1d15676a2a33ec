#pragma once

#include "GcodeRender/RenderColor.h"

#include <cstddef>
#include <functional>

namespace stratavue {

// How a surface is shaded: lit (physically based) or unlit, with its sRGB base colour.
struct SceneMaterial {
    RenderColor baseColor;
    bool lit = true;
    float roughness = 0.75f;
    float metallic = 0.0f;
    bool transparent = false; // blended with the opacity, drawn after opaque surfaces
    float opacity = 1.0f;
    bool twoSided = false; // layer meshes are drawn from both sides

    bool operator==(const SceneMaterial&) const = default;
};

} // namespace stratavue

template <>
struct std::hash<stratavue::SceneMaterial> {
    std::size_t operator()(const stratavue::SceneMaterial& material) const noexcept;
};
