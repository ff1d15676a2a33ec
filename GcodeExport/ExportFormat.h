#pragma once

#include "GcodeExport/PixelSize.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace stratavue {

// The file a timelapse becomes: an MPEG-4 video in H.264 or HEVC, or an animated GIF.
enum class ExportFormat : std::uint8_t { h264, hevc, gif };

inline constexpr std::array<ExportFormat, 3> allExportFormats{ExportFormat::h264, ExportFormat::hevc,
                                                              ExportFormat::gif};

// The stored raw value ("h264", "hevc", "gif"); reading it back is case-sensitive.
std::string_view toString(ExportFormat format);
std::optional<ExportFormat> exportFormatFromString(std::string_view text);

// The MIME type of the file ("video/mp4", "image/gif"), for save dialogs.
std::string_view contentType(ExportFormat format);
// "mp4" or "gif".
std::string_view fileExtension(ExportFormat format);
// GIFs are limited to 640 pixels across; videos have no limit.
std::optional<std::int64_t> maximumWidth(ExportFormat format);
// The encoder's average bit rate in bits per second: bits per pixel (0.07 for HEVC, 0.13 otherwise)
// × pixels × 30, whatever the frame rate, truncated.
std::int64_t bitRate(ExportFormat format, PixelSize resolution);

} // namespace stratavue
