#pragma once

#include <filesystem>

namespace stratavue {

// Shows a file in the desktop's file manager, selected, through the freedesktop file manager
// interface; where no file manager answers it, opens the file's folder instead. Returns at once.
// GUI thread only.
void revealInFileManager(const std::filesystem::path& file);

} // namespace stratavue
