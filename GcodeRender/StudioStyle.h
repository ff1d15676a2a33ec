#pragma once

#include "GcodeRender/LightingPreset.h"
#include "GcodeRender/PlateStyle.h"
#include "GcodeRender/RenderColor.h"

#include <array>

namespace stratavue {

// The user's look of the stage: filament colour, plate finish, backdrop, lights and shadows.
struct StudioStyle {
    RenderColor filamentColor = RenderColor::fromBytes(232, 131, 58);
    PlateStyle plate = PlateStyle::texturedPEI;
    RenderColor backdrop = RenderColor::fromBytes(30, 36, 48);
    LightingPreset lighting = LightingPreset::productStudio;
    bool castsShadow = true;

    bool operator==(const StudioStyle&) const = default;

    static StudioStyle defaultStyle() { return StudioStyle{}; }
    // The six backdrop colours offered to the user, in order.
    static const std::array<RenderColor, 6>& backdropSwatches();
};

} // namespace stratavue
