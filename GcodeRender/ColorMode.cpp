/*
 * Converts colour modes to their text names and back. The reverse lookup compares against
 * toString, so one switch defines the names for both directions.
 */
#include "GcodeRender/ColorMode.h"

namespace stratavue {

std::string_view toString(ColorMode mode)
{
    switch (mode) {
    case ColorMode::filament:
        return "filament";
    case ColorMode::movement:
        return "movement";
    case ColorMode::speed:
        return "speed";
    case ColorMode::layer:
        return "layer";
    case ColorMode::risk:
        return "risk";
    case ColorMode::tool:
        return "tool";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "filament";
}

std::optional<ColorMode> colorModeFromString(std::string_view text)
{
    for (ColorMode mode : allColorModes) {
        if (toString(mode) == text) {
            return mode;
        }
    }
    return std::nullopt;
}

} // namespace stratavue
