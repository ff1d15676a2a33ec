#include "GcodeRender/RenderColor.h"

#include <bit>

namespace stratavue {

RenderColor RenderColor::fromRgb(std::uint32_t rgb, float alpha)
{
    return RenderColor{float((rgb >> 16) & 0xFFu) / 255.0f, float((rgb >> 8) & 0xFFu) / 255.0f,
                       float(rgb & 0xFFu) / 255.0f, alpha};
}

float RenderColor::luminance() const { return 0.2126f * red + 0.7152f * green + 0.0722f * blue; }

} // namespace stratavue

namespace {

std::size_t mix(std::size_t seed, float value)
{
    // +0.0 and −0.0 compare equal, so they must hash equal.
    const std::uint32_t bits = value == 0.0f ? 0u : std::bit_cast<std::uint32_t>(value);
    return seed ^ (std::size_t(bits) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

} // namespace

std::size_t std::hash<stratavue::RenderColor>::operator()(const stratavue::RenderColor& color) const noexcept
{
    std::size_t seed = 0;
    seed = mix(seed, color.red);
    seed = mix(seed, color.green);
    seed = mix(seed, color.blue);
    seed = mix(seed, color.alpha);
    return seed;
}
