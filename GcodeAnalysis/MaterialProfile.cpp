/*
 * Supplies the built-in material thresholds and converts profiles to and from their coded form.
 * codedNumbers() and fromCodedValues() rely on the same order as codingKeys, and the hash reads
 * its numbers through codedNumbers(), so a new threshold has to be added to all of them together.
 */
#include "GcodeAnalysis/MaterialProfile.h"

#include "GcodeCore/HashCombine.h"

namespace stratavue {

const MaterialProfile& MaterialProfile::pla()
{
    // The values are matched to fields by position: 55° overhang, 30 mm bridge, 2 mm² island, 5 s
    // layer, 80 mm/s outer wall and 15 mm³/s flow.
    static const MaterialProfile profile{"pla", 55, 30, 2, 5, 80, 15};
    return profile;
}

const MaterialProfile& MaterialProfile::petg()
{
    static const MaterialProfile profile{"petg", 50, 20, 2, 8, 50, 11};
    return profile;
}

const MaterialProfile& MaterialProfile::abs()
{
    static const MaterialProfile profile{"abs", 50, 25, 3, 10, 60, 12};
    return profile;
}

const std::vector<MaterialProfile>& MaterialProfile::builtIn()
{
    static const std::vector<MaterialProfile> profiles{pla(), petg(), abs()};
    return profiles;
}

std::optional<MaterialProfile> MaterialProfile::profile(FilamentInfo::Material material)
{
    switch (material) {
    case FilamentInfo::Material::pla:
        return pla();
    case FilamentInfo::Material::petg:
        return petg();
    case FilamentInfo::Material::abs:
    case FilamentInfo::Material::asa:
        return abs();
    default:
        return std::nullopt;
    }
}

std::optional<MaterialProfile> MaterialProfile::fromCodedValues(const std::optional<std::string>& id,
                                                                std::span<const std::optional<double>, 6> numbers)
{
    if (!id) {
        return std::nullopt;
    }
    // Stops before the sixth number, the flow, because a missing one is filled in below with pla's
    // 15, whatever the id.
    for (std::size_t i = 0; i < 5; ++i) {
        if (!numbers[i]) {
            return std::nullopt;
        }
    }
    return MaterialProfile{*id,
                           *numbers[0],
                           *numbers[1],
                           *numbers[2],
                           *numbers[3],
                           *numbers[4],
                           numbers[5].value_or(pla().maximumVolumetricFlow)};
}

std::array<double, 6> MaterialProfile::codedNumbers() const
{
    return {maximumOverhangAngle, maximumBridgeLength,   minimumIslandArea,
            minimumLayerTime,     maximumOuterWallSpeed, maximumVolumetricFlow};
}

} // namespace stratavue

std::size_t std::hash<stratavue::MaterialProfile>::operator()(const stratavue::MaterialProfile& profile) const noexcept
{
    // The id and these six numbers are the fields the defaulted operator== compares; a field left
    // out of codedNumbers() would not affect the hash.
    std::size_t seed = 0;
    stratavue::hashCombine(seed, profile.id);
    for (const double number : profile.codedNumbers()) {
        stratavue::hashCombine(seed, stratavue::hashableNumber(number));
    }
    return seed;
}
