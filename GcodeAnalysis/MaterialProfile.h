#pragma once

#include "GcodeCore/FilamentInfo.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stratavue {

// The thresholds one material imposes on a print.
struct MaterialProfile {
    std::string id;                     // "pla", "petg", "abs", or "custom" for the user's own
    double maximumOverhangAngle = 0.0;  // degrees from the vertical
    double maximumBridgeLength = 0.0;   // mm spanned unsupported
    double minimumIslandArea = 0.0;     // mm²
    double minimumLayerTime = 0.0;      // s
    double maximumOuterWallSpeed = 0.0; // mm/s
    double maximumVolumetricFlow = 0.0; // mm³/s

    bool operator==(const MaterialProfile&) const = default;

    static const MaterialProfile& pla();
    static const MaterialProfile& petg();
    static const MaterialProfile& abs();
    // [pla, petg, abs].
    static const std::vector<MaterialProfile>& builtIn();
    // The built-in profile of a filament material (asa → abs); none where there is none.
    static std::optional<MaterialProfile> profile(FilamentInfo::Material material);

    // Keys of the coded form, in field order.
    static constexpr std::array<std::string_view, 7> codingKeys{
        "id",
        "maximumOverhangAngle",
        "maximumBridgeLength",
        "minimumIslandArea",
        "minimumLayerTime",
        "maximumOuterWallSpeed",
        "maximumVolumetricFlow",
    };
    // Builds a profile from decoded values given in codingKeys order (numbers for the six
    // keys after "id"): none when the id or one of the first five numbers is missing; a
    // missing flow takes pla's.
    static std::optional<MaterialProfile> fromCodedValues(const std::optional<std::string>& id,
                                                          std::span<const std::optional<double>, 6> numbers);
    // The six numbers in codingKeys order (after "id").
    std::array<double, 6> codedNumbers() const;
};

} // namespace stratavue

template <>
struct std::hash<stratavue::MaterialProfile> {
    std::size_t operator()(const stratavue::MaterialProfile& profile) const noexcept;
};
