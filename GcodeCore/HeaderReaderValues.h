#pragma once

// Internal to GcodeCore: the value readers that both halves of the header reader (HeaderReader.cpp
// and HeaderReaderLimits.cpp) share. Nothing outside the module includes it.

#include "GcodeCore/HeaderReader.h"

#include <optional>
#include <string_view>

namespace stratavue {

namespace detail {

inline bool contains(std::string_view text, std::string_view needle)
{
    return text.find(needle) != std::string_view::npos;
}

// Configuration values: the first of a list ("500,1000" is normal and silent mode; one value per
// filament), positive and finite within a plausible range. A 0 means "none" or "automatic".
inline std::optional<double> positiveSetting(std::string_view value, double highest)
{
    const auto number = HeaderReader::parseNumber(value);
    if (number && *number > 0.0 && *number <= highest) {
        return number;
    }
    return std::nullopt;
}

} // namespace detail

} // namespace stratavue
