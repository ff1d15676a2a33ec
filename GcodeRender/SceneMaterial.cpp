#include "GcodeRender/SceneMaterial.h"

std::size_t std::hash<stratavue::SceneMaterial>::operator()(const stratavue::SceneMaterial& material) const noexcept
{
    std::size_t seed = std::hash<stratavue::RenderColor>{}(material.baseColor);
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); };
    mix(std::hash<float>{}(material.roughness));
    mix(std::hash<float>{}(material.metallic));
    mix(std::hash<float>{}(material.opacity));
    mix(std::size_t(material.lit) | std::size_t(material.transparent) << 1 | std::size_t(material.twoSided) << 2);
    return seed;
}
