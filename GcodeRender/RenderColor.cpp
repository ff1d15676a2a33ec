/*
 * Converts packed colours to float channels, weighs them into a luminance and hashes all four
 * channels, alpha included, to match equality.
 */
#include "GcodeRender/RenderColor.h"

#include "GcodeCore/HashCombine.h"

#include <initializer_list>

namespace stratavue {

// Bits above the low 24 are dropped; 0xFF8000 gives 1, about 0.502 and 0.
RenderColor RenderColor::fromRgb(std::uint32_t rgb, float alpha)
{
    return RenderColor{float((rgb >> 16) & 0xFFu) / 255.0f, float((rgb >> 8) & 0xFFu) / 255.0f,
                       float(rgb & 0xFFu) / 255.0f, alpha};
}

float RenderColor::luminance() const { return 0.2126f * red + 0.7152f * green + 0.0722f * blue; }

} // namespace stratavue

std::size_t std::hash<stratavue::RenderColor>::operator()(const stratavue::RenderColor& color) const noexcept
{
    std::size_t seed = 0;
    for (const float channel : {color.red, color.green, color.blue, color.alpha}) {
        stratavue::hashCombine(seed, stratavue::hashableNumber(channel));
    }
    return seed;
}
