#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace stratavue {

// An sRGB colour with alpha, components nominally 0…1 and never clamped.
struct RenderColor {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 1.0f;

    bool operator==(const RenderColor&) const = default;

    // From 0xRRGGBB: each byte divided by 255.
    static RenderColor fromRgb(std::uint32_t rgb, float alpha = 1.0f);
    // From three bytes divided by 255.
    static constexpr RenderColor fromBytes(int red, int green, int blue, float alpha = 1.0f)
    {
        return RenderColor{float(red) / 255.0f, float(green) / 255.0f, float(blue) / 255.0f, alpha};
    }

    // Rec. 709 luminance of the colour; alpha is ignored.
    float luminance() const;
};

} // namespace stratavue

template <>
struct std::hash<stratavue::RenderColor> {
    std::size_t operator()(const stratavue::RenderColor& color) const noexcept;
};
