#pragma once

#include "GcodeCore/SegmentKind.h"
#include "GcodeRender/RenderColor.h"

#include <unordered_map>

namespace stratavue {

// Colours of segment kinds and of the scene's surfaces.
struct SegmentPalette {
    std::unordered_map<SegmentKind, RenderColor> colors;
    RenderColor filamentColor = RenderColor::fromBytes(232, 131, 58); // follows the studio
    RenderColor plateColor;
    RenderColor gridColor;
    RenderColor backgroundColor;

    SegmentPalette() = default;
    // The filament colour starts as (232, 131, 58).
    SegmentPalette(std::unordered_map<SegmentKind, RenderColor> colors, RenderColor plateColor, RenderColor gridColor,
                   RenderColor backgroundColor);

    bool operator==(const SegmentPalette&) const = default;

    // The kind's colour, or opaque (154, 154, 154) when the palette has none.
    RenderColor color(SegmentKind kind) const;

    static const SegmentPalette& defaultPalette();
};

} // namespace stratavue
