#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace stratavue {

// Which property of a segment drives its colour in the scene.
enum class ColorMode : std::uint8_t { filament, movement, speed, layer, risk, tool };

inline constexpr std::array<ColorMode, 6> allColorModes{
    ColorMode::filament, ColorMode::movement, ColorMode::speed, ColorMode::layer, ColorMode::risk, ColorMode::tool,
};

std::string_view toString(ColorMode mode);
// Accepts exactly the case names ("speed"), case-sensitively.
std::optional<ColorMode> colorModeFromString(std::string_view text);

} // namespace stratavue
