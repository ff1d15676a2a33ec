/*
 * Maps each preset to its stored name and to a bundle of frame size, length and camera motion. The
 * bundles sit in one table, presetValues, and the three public getters each pick one field from
 * it. ExportSettings::apply calls those getters and keeps its current value wherever one returns
 * none.
 */
#include "GcodeExport/ExportPreset.h"

namespace stratavue {

namespace {

struct PresetValues {
    PixelSize resolution;
    std::chrono::seconds duration;
    CameraMotion motion;
};

// A preset has either all three values or none, so the getters agree on which presets are empty.
std::optional<PresetValues> presetValues(ExportPreset preset)
{
    using namespace std::chrono_literals;
    switch (preset) {
    case ExportPreset::portrait:
        return PresetValues{{1080, 1920}, 15s, CameraMotion::orbit(180)};
    case ExportPreset::square:
        return PresetValues{{1080, 1080}, 15s, CameraMotion::orbit(360)};
    case ExportPreset::landscape:
        return PresetValues{{1920, 1080}, 30s, CameraMotion::orbit(120)};
    // custom leaves the switch and ends in none, as would a value outside the enumeration.
    case ExportPreset::custom:
        break;
    }
    return std::nullopt;
}

} // namespace

std::string_view toString(ExportPreset preset)
{
    switch (preset) {
    case ExportPreset::portrait:
        return "portrait";
    case ExportPreset::square:
        return "square";
    case ExportPreset::landscape:
        return "landscape";
    case ExportPreset::custom:
        return "custom";
    }
    return "custom";
}

std::optional<ExportPreset> exportPresetFromString(std::string_view text)
{
    // Compares with toString's own names, so a preset missing from allExportPresets could not be
    // read back.
    for (ExportPreset preset : allExportPresets)
        if (toString(preset) == text)
            return preset;
    return std::nullopt;
}

std::optional<PixelSize> presetResolution(ExportPreset preset)
{
    if (const auto values = presetValues(preset))
        return values->resolution;
    return std::nullopt;
}

std::optional<std::chrono::seconds> presetDuration(ExportPreset preset)
{
    if (const auto values = presetValues(preset))
        return values->duration;
    return std::nullopt;
}

std::optional<CameraMotion> presetCameraMotion(ExportPreset preset)
{
    if (const auto values = presetValues(preset))
        return values->motion;
    return std::nullopt;
}

} // namespace stratavue
