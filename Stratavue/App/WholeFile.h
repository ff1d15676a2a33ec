#pragma once

#include <QByteArray>

#include <filesystem>
#include <optional>
#include <string>

namespace stratavue {

// Writes the bytes whole or not at all: into a new file beside the destination (created
// exclusively, never through a link), every write and the final flush checked, synced to disk,
// then renamed over the destination, which is replaced as an entry and never written through.
// On failure the new file is removed and the destination left as it was; the result is the
// system's reason. Any thread.
std::optional<std::string> writeFileWhole(const std::filesystem::path& destination, const QByteArray& bytes);

} // namespace stratavue
