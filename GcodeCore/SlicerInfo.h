/*
 * Describes which slicer wrote a file, as a flavor to branch on plus the name and version as text,
 * and declares the conversions between flavors and their names.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stratavue {

struct SlicerInfo {
    // The values index the name table, so a new case needs its place there and in allSlicerFlavors
    // too.
    enum class Flavor : std::uint8_t {
        cura,
        prusaSlicer,
        orcaSlicer,
        bambuStudio,
        simplify3D,
        superSlicer,
        ideaMaker,
        unknown
    };

    Flavor flavor = Flavor::unknown;
    std::string name; // as the header gives it
    std::optional<std::string> version;

    bool operator==(const SlicerInfo&) const = default;
};

inline constexpr std::array<SlicerInfo::Flavor, 8> allSlicerFlavors{
    SlicerInfo::Flavor::cura,        SlicerInfo::Flavor::prusaSlicer, SlicerInfo::Flavor::orcaSlicer,
    SlicerInfo::Flavor::bambuStudio, SlicerInfo::Flavor::simplify3D,  SlicerInfo::Flavor::superSlicer,
    SlicerInfo::Flavor::ideaMaker,   SlicerInfo::Flavor::unknown,
};

std::string_view toString(SlicerInfo::Flavor flavor);
// Matches exactly, case included. The text "unknown" gives Flavor::unknown, whereas an unlisted
// name gives nullopt.
std::optional<SlicerInfo::Flavor> slicerFlavorFromString(std::string_view text);

} // namespace stratavue
