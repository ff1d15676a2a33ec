#pragma once

#include <QImage>
#include <QString>

#include <filesystem>
#include <optional>

namespace stratavue {

// Writes the picture as PNG through a temporary file in the destination's folder, every write
// checked and the data synced, renamed over the destination at the end: the destination never
// holds a partial picture. Returns the system's reason for a failure, after which nothing new is
// left behind. Holds back the time limits' signals for the rest of the program (see ProcessLimits).
std::optional<QString> writePngFile(const QImage& picture, const std::filesystem::path& destination);

} // namespace stratavue
