/*
 * Converts slicer flavors to text names and back through one table.
 */
#include "GcodeCore/SlicerInfo.h"

namespace stratavue {

namespace {
// Must keep the order of Flavor and allSlicerFlavors, since one lookup indexes by enum value and
// the other by position.
constexpr std::array<std::string_view, 8> flavorNames{
    "cura", "prusaSlicer", "orcaSlicer", "bambuStudio", "simplify3D", "superSlicer", "ideaMaker", "unknown",
};
} // namespace

std::string_view toString(SlicerInfo::Flavor flavor) { return flavorNames[static_cast<std::size_t>(flavor)]; }

std::optional<SlicerInfo::Flavor> slicerFlavorFromString(std::string_view text)
{
    for (std::size_t i = 0; i < flavorNames.size(); ++i) {
        if (flavorNames[i] == text) {
            return allSlicerFlavors[i];
        }
    }
    return std::nullopt;
}

} // namespace stratavue
