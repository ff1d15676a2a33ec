#pragma once

#include "GcodeExport/CameraMotion.h"
#include "GcodeExport/ExportFormat.h"
#include "GcodeExport/ExportPreset.h"
#include "GcodeExport/PixelSize.h"

#include <chrono>
#include <cstdint>

namespace stratavue {

// The first and last layer index (from 0) a timelapse shows, lower ≤ upper.
struct ExportLayerRange {
    std::int64_t lower = 0;
    std::int64_t upper = 0;

    bool operator==(const ExportLayerRange&) const = default;
};

// What a timelapse export is to produce. The export sheet edits it; the exporter and the writers
// read it. It has no default of its own: the export view model makes the first one.
struct ExportSettings {
    ExportPreset preset = ExportPreset::custom;
    ExportFormat format = ExportFormat::h264;
    PixelSize resolution;
    std::chrono::nanoseconds duration{0};
    std::int64_t frameRate = 0;
    CameraMotion cameraMotion = CameraMotion::fixed();
    // Clamped to the print job by the exporter.
    ExportLayerRange layerRange;
    bool hidesTravels = false;
    // Kept and compared like the other fields; no exporter draws a print head.
    bool showsPrintHead = false;
    bool burnsInOverlay = false;

    // Duration × frame rate, rounded half away from zero, and at least 1.
    std::int64_t frameCount() const;
    // Stores the preset and, unless it is custom, takes its resolution, duration and motion; then
    // limits a GIF's width.
    void apply(ExportPreset newPreset);
    // A GIF wider than 640 pixels becomes 640 wide, its height scaled to match and made even.
    // Videos and narrower GIFs are left alone.
    void clampForGIF();
    // The expected file size in bytes: a video's bit rate scaled to the frame rate over its length,
    // or 0.12 bytes per pixel per frame for a GIF.
    std::int64_t estimatedByteCount() const;

    bool operator==(const ExportSettings&) const = default;
};

} // namespace stratavue
