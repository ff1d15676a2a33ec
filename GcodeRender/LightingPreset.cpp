/*
 * Maps each lighting preset to a constant table of lights and to a name, and finds a preset by
 * that name. lights returns a view of a table with static storage, so nothing is copied and the
 * caller owns nothing. The reverse lookup compares against toString, which keeps each spelling in
 * one place.
 */
#include "GcodeRender/LightingPreset.h"

namespace stratavue {

namespace {

const std::array<PresetLight, 3> productStudioLights{{
    {{0.6f, 1.0f, 0.8f}, 2800.0f, true},
    {{-0.8f, 0.4f, -0.7f}, 1000.0f, false},
    {{0.0f, 0.2f, -1.0f}, 700.0f, false},
}};
const std::array<PresetLight, 3> softLights{{
    {{0.4f, 1.0f, 0.6f}, 1900.0f, false},
    {{-0.6f, 0.7f, -0.5f}, 1500.0f, false},
    {{0.0f, 0.3f, 1.0f}, 1100.0f, false},
}};
const std::array<PresetLight, 2> dramaticLights{{
    {{1.0f, 0.9f, 0.3f}, 4200.0f, true},
    {{-0.9f, 0.2f, -0.6f}, 350.0f, false},
}};

} // namespace

std::span<const PresetLight> lights(LightingPreset preset)
{
    switch (preset) {
    case LightingPreset::productStudio:
        return productStudioLights;
    case LightingPreset::soft:
        return softLights;
    case LightingPreset::dramatic:
        return dramaticLights;
    }
    // Reached only by a value outside the enum, which gets the product studio lights.
    return productStudioLights;
}

std::string_view toString(LightingPreset preset)
{
    switch (preset) {
    case LightingPreset::productStudio:
        return "productStudio";
    case LightingPreset::soft:
        return "soft";
    case LightingPreset::dramatic:
        return "dramatic";
    }
    return "productStudio";
}

std::optional<LightingPreset> lightingPresetFromString(std::string_view text)
{
    // The match is exact, including case; unknown text gives nullopt rather than the default.
    for (LightingPreset preset : allLightingPresets) {
        if (toString(preset) == text) {
            return preset;
        }
    }
    return std::nullopt;
}

} // namespace stratavue
