/*
 * Declares the build plate finishes and the lookups from a finish to its appearance and name, and
 * back from a name.
 */
#pragma once

#include "GcodeRender/RenderColor.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace stratavue {

// The finish of the build plate.
enum class PlateStyle : std::uint8_t { texturedPEI, smoothPEI, glass };

// plateStyleFromString searches only this list, so a finish left out cannot be read back.
inline constexpr std::array<PlateStyle, 3> allPlateStyles{PlateStyle::texturedPEI, PlateStyle::smoothPEI,
                                                          PlateStyle::glass};

RenderColor plateColor(PlateStyle style);
RenderColor gridColor(PlateStyle style);
float surfaceRoughness(PlateStyle style);

std::string_view toString(PlateStyle style);
std::optional<PlateStyle> plateStyleFromString(std::string_view text);

} // namespace stratavue
