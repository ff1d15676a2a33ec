/*
 * Works out what follows from the chosen settings: the frame count, the size after a preset or the
 * GIF limit, and the expected file size. The size estimate builds on frameCount and on bitRate.
 */
#include "GcodeExport/ExportSettings.h"

#include <algorithm>
#include <cmath>

namespace stratavue {

namespace {

constexpr std::int64_t gifMaximumWidth = 640;

double seconds(std::chrono::nanoseconds duration) { return std::chrono::duration<double>(duration).count(); }

} // namespace

std::int64_t ExportSettings::frameCount() const
{
    const auto frames = static_cast<std::int64_t>(std::round(seconds(duration) * static_cast<double>(frameRate)));
    // 15 s at 30 frames per second gives 450; a zero duration still gives one frame.
    return std::max<std::int64_t>(frames, 1);
}

void ExportSettings::apply(ExportPreset newPreset)
{
    preset = newPreset;
    if (const auto presetSize = presetResolution(newPreset))
        resolution = *presetSize;
    if (const auto presetLength = presetDuration(newPreset))
        duration = *presetLength;
    if (const auto presetMotion = presetCameraMotion(newPreset))
        cameraMotion = *presetMotion;
    // Comes last because a preset may have just set a wider frame: portrait's 1080 × 1920 becomes
    // 640 × 1138 for a GIF.
    clampForGIF();
}

void ExportSettings::clampForGIF()
{
    if (format != ExportFormat::gif || resolution.width <= gifMaximumWidth)
        return;
    const double scaled = static_cast<double>(gifMaximumWidth) / static_cast<double>(resolution.width) *
                          static_cast<double>(resolution.height);
    auto height = static_cast<std::int64_t>(std::round(scaled));
    // Rounds an odd height down: 1000 × 501 scales to 320.64, rounds to 321 and ends at 320.
    height -= height % 2;
    resolution = {gifMaximumWidth, height};
}

std::int64_t ExportSettings::estimatedByteCount() const
{
    const auto frames = static_cast<double>(frameCount());
    if (format == ExportFormat::gif)
        return static_cast<std::int64_t>(static_cast<double>(resolution.width * resolution.height) * 0.12 * frames);
    // A frame rate the sheet never offers would divide by zero.
    if (frameRate < 1)
        return 0;
    const auto rate = static_cast<double>(frameRate);
    const double videoSeconds = frames / rate;
    // bitRate assumes 30 frames per second, so at 60 the rate doubles.
    const double bitsPerSecond = static_cast<double>(bitRate(format, resolution)) / 30.0 * rate;
    // The factor 0.125 turns bits into bytes.
    return static_cast<std::int64_t>(videoSeconds * bitsPerSecond * 0.125);
}

} // namespace stratavue
