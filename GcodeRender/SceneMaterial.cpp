/*
 * Hashes a material by folding its numbers and flags into the hash of its base colour. It covers
 * the fields operator== compares; a field added there should be added here too.
 */
#include "GcodeRender/SceneMaterial.h"

#include "GcodeCore/HashCombine.h"

#include <initializer_list>

std::size_t std::hash<stratavue::SceneMaterial>::operator()(const stratavue::SceneMaterial& material) const noexcept
{
    std::size_t seed = std::hash<stratavue::RenderColor>{}(material.baseColor);
    for (const float number : {material.roughness, material.metallic, material.opacity}) {
        stratavue::hashCombine(seed, stratavue::hashableNumber(number));
    }
    for (const bool flag : {material.lit, material.transparent, material.twoSided}) {
        stratavue::hashCombine(seed, flag);
    }
    return seed;
}
