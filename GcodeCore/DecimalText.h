#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace stratavue {

// Strict number reading for model files: the whole text must be the number (C locale,
// optional sign, decimal or exponent notation, hexadecimal floats, inf/infinity/nan).
std::optional<float> parseFloatText(std::string_view text);
std::optional<double> parseDoubleText(std::string_view text);
// A decimal integer with an optional sign; none on overflow or any other character.
std::optional<std::int64_t> parseIntegerText(std::string_view text);

} // namespace stratavue
