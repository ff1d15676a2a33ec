/*
 * Holds what depends on the export format: its stored name, file type, width limit and bit rate.
 * The name lookup searches with toString, so reading and writing share one spelling.
 */
#include "GcodeExport/ExportFormat.h"

namespace stratavue {

std::string_view toString(ExportFormat format)
{
    switch (format) {
    case ExportFormat::h264:
        return "h264";
    case ExportFormat::hevc:
        return "hevc";
    case ExportFormat::gif:
        return "gif";
    }
    return "h264";
}

std::optional<ExportFormat> exportFormatFromString(std::string_view text)
{
    for (ExportFormat format : allExportFormats)
        if (toString(format) == text)
            return format;
    // Unknown text, the empty string included, gives none rather than a default format.
    return std::nullopt;
}

std::string_view contentType(ExportFormat format) { return format == ExportFormat::gif ? "image/gif" : "video/mp4"; }

std::string_view fileExtension(ExportFormat format) { return format == ExportFormat::gif ? "gif" : "mp4"; }

std::optional<std::int64_t> maximumWidth(ExportFormat format)
{
    if (format == ExportFormat::gif)
        return 640;
    return std::nullopt;
}

std::int64_t bitRate(ExportFormat format, PixelSize resolution)
{
    const double bitsPerPixel = format == ExportFormat::hevc ? 0.07 : 0.13;
    const double pixels = static_cast<double>(resolution.width * resolution.height);
    // For 1920 × 1080 in H.264: 0.13 × 2,073,600 × 30, about 8.09 million bits per second.
    return static_cast<std::int64_t>(bitsPerPixel * pixels * 30.0);
}

} // namespace stratavue
