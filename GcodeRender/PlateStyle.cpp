/*
 * Looks up the fixed colours, roughness and name of a build plate finish, and finds a finish by
 * its name. Each lookup is a separate switch, so a new finish needs a case in all four as well as
 * an entry in allPlateStyles.
 */
#include "GcodeRender/PlateStyle.h"

namespace stratavue {

RenderColor plateColor(PlateStyle style)
{
    switch (style) {
    case PlateStyle::texturedPEI:
        return RenderColor::fromBytes(43, 46, 51);
    case PlateStyle::smoothPEI:
        return RenderColor::fromBytes(74, 79, 87);
    case PlateStyle::glass:
        return RenderColor::fromBytes(143, 163, 173);
    }
    // A value outside the enum is treated as texturedPEI, here and in the other switches.
    return RenderColor::fromBytes(43, 46, 51);
}

RenderColor gridColor(PlateStyle style)
{
    switch (style) {
    case PlateStyle::texturedPEI:
        return RenderColor::fromBytes(62, 67, 74);
    case PlateStyle::smoothPEI:
        return RenderColor::fromBytes(97, 104, 114);
    case PlateStyle::glass:
        return RenderColor::fromBytes(168, 188, 198);
    }
    return RenderColor::fromBytes(62, 67, 74);
}

float surfaceRoughness(PlateStyle style)
{
    switch (style) {
    case PlateStyle::texturedPEI:
        return 0.9f;
    case PlateStyle::smoothPEI:
        return 0.55f;
    case PlateStyle::glass:
        return 0.15f;
    }
    return 0.9f;
}

std::string_view toString(PlateStyle style)
{
    switch (style) {
    case PlateStyle::texturedPEI:
        return "texturedPEI";
    case PlateStyle::smoothPEI:
        return "smoothPEI";
    case PlateStyle::glass:
        return "glass";
    }
    return "texturedPEI";
}

std::optional<PlateStyle> plateStyleFromString(std::string_view text)
{
    // Compares with toString exactly, including case, so every name it returns reads back as the
    // same finish; other text gives nullopt.
    for (PlateStyle style : allPlateStyles) {
        if (toString(style) == text) {
            return style;
        }
    }
    return std::nullopt;
}

} // namespace stratavue
