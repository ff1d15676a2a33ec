/*
 * Maps render qualities to names and back; parsing compares against toString's own output, so both
 * directions agree, and unknown text gives nullopt.
 */
#include "GcodeRender/RenderQuality.h"

namespace stratavue {

std::string_view toString(RenderQuality quality) { return quality == RenderQuality::prism ? "prism" : "ribbon"; }

std::optional<RenderQuality> renderQualityFromString(std::string_view text)
{
    for (RenderQuality quality : allRenderQualities) {
        if (toString(quality) == text) {
            return quality;
        }
    }
    return std::nullopt;
}

} // namespace stratavue
