#pragma once

#include "GcodeExport/CameraMotion.h"
#include "GcodeExport/PixelSize.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace stratavue {

// A ready-made frame, length and camera motion for a timelapse; custom carries none of them.
enum class ExportPreset : std::uint8_t { portrait, square, landscape, custom };

inline constexpr std::array<ExportPreset, 4> allExportPresets{ExportPreset::portrait, ExportPreset::square,
                                                              ExportPreset::landscape, ExportPreset::custom};

// The stored raw value ("portrait", "square", "landscape", "custom"); reading it back is case-sensitive.
std::string_view toString(ExportPreset preset);
std::optional<ExportPreset> exportPresetFromString(std::string_view text);

std::optional<PixelSize> presetResolution(ExportPreset preset);
std::optional<std::chrono::seconds> presetDuration(ExportPreset preset);
std::optional<CameraMotion> presetCameraMotion(ExportPreset preset);

} // namespace stratavue
