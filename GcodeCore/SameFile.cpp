/*
 * Compares two paths by the file they lead to, and turns a match into a FileWriteError before a
 * writer touches its output.
 */
#include "GcodeCore/SameFile.h"

#include "GcodeCore/FileWriteError.h"

#include <sys/stat.h>

namespace stratavue {

bool sameFile(const std::filesystem::path& first, const std::filesystem::path& second)
{
    struct stat firstStatus {};
    struct stat secondStatus {};
    if (first.empty() || second.empty() || ::stat(first.c_str(), &firstStatus) != 0 ||
        ::stat(second.c_str(), &secondStatus) != 0)
        return false;
    // An inode number is unique only within its device, so both must match.
    return firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino;
}

void refuseWritingOverSource(const std::filesystem::path& source, const std::filesystem::path& destination)
{
    if (sameFile(source, destination))
        throw FileWriteError(FileWriteError::Code::destinationIsSource, 0, destination.string());
}

} // namespace stratavue
