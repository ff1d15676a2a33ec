#pragma once

#include <filesystem>

namespace stratavue {

// Whether both paths name one existing file: the same device and inode once links are followed, so
// a symbolic link, a hard link or another spelling of the path is that file too. False when either
// cannot be looked up (a file not made yet is no other file). Any thread.
bool sameFile(const std::filesystem::path& first, const std::filesystem::path& second);

// Throws FileWriteError::destinationIsSource when `destination` names the file `source`: a writer
// checks this before it makes anything, so that the file it reads from is never replaced by what it
// writes. Any thread.
void refuseWritingOverSource(const std::filesystem::path& source, const std::filesystem::path& destination);

} // namespace stratavue
