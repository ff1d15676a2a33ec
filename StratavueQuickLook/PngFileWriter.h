#pragma once

#include <QImage>
#include <QString>

#include <filesystem>
#include <optional>

namespace stratavue {

// Writes the picture as PNG through a temporary file in the destination's folder, renamed over
// the destination at the end: the destination never holds a partial picture. Returns the reason
// of a failure, after which nothing new is left behind.
std::optional<QString> writePngFile(const QImage& picture, const std::filesystem::path& destination);

} // namespace stratavue
