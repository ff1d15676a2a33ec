/*
 * Produces the comment line and the command line for a planned pause or filament change.
 */
#include "GcodeCore/LayerInsertion.h"

namespace stratavue {

std::array<std::string, 2> LayerInsertion::lines() const
{
    // Widened before adding 1, so the largest int does not overflow.
    const std::string shownLayer = std::to_string(static_cast<long long>(layer) + 1);
    if (action.isFilamentChange()) {
        return {"; Stratavue: filament change before layer " + shownLayer, "M600"};
    }
    return {"; Stratavue: pause before layer " + shownLayer, std::string(gcode(*action.pauseCommand))};
}

} // namespace stratavue
