/*
 * Supplies the backdrop swatches from one constant array, returned by reference without a copy.
 * The first swatch equals the default backdrop of StudioStyle.
 */
#include "GcodeRender/StudioStyle.h"

namespace stratavue {

const std::array<RenderColor, 6>& StudioStyle::backdropSwatches()
{
    static constexpr std::array<RenderColor, 6> swatches{
        RenderColor::fromBytes(30, 36, 48),  RenderColor::fromBytes(18, 18, 18),    RenderColor::fromBytes(44, 74, 62),
        RenderColor::fromBytes(140, 38, 72), RenderColor::fromBytes(232, 227, 217), RenderColor::fromBytes(31, 86, 115),
    };
    return swatches;
}

} // namespace stratavue
