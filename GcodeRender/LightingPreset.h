#pragma once

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace stratavue {

// A fixed rig of directional lights.
enum class LightingPreset : std::uint8_t { productStudio, soft, dramatic };

inline constexpr std::array<LightingPreset, 3> allLightingPresets{LightingPreset::productStudio, LightingPreset::soft,
                                                                  LightingPreset::dramatic};

// One light of a preset; the direction points from the print towards the light, not normalised.
struct PresetLight {
    glm::vec3 direction{0.0f};
    float intensity = 0.0f;
    bool castsShadow = false;

    bool operator==(const PresetLight&) const = default;
};

// The lights of a preset, in their fixed order.
std::span<const PresetLight> lights(LightingPreset preset);

std::string_view toString(LightingPreset preset);
std::optional<LightingPreset> lightingPresetFromString(std::string_view text);

} // namespace stratavue
