#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace stratavue {

// Why a file could not be written whole. The destination is then as it was before. Equality
// compares the code, the system's error number and the path.
class FileWriteError : public std::runtime_error {
public:
    enum class Code : std::uint8_t {
        noSpace,             // the disk is full (ENOSPC)
        quotaExceeded,       // the user's disk quota is used up (EDQUOT)
        readOnly,            // the folder lies on a read-only file system (EROFS)
        accessDenied,        // the folder or the file may not be written (EACCES, EPERM)
        folderMissing,       // the folder does not exist (ENOENT, ENOTDIR)
        destinationIsFolder, // a folder stands at the destination (EISDIR)
        notRegularFile,      // a device, pipe or socket stands at the destination, which is left alone
        alreadyExists,       // a file stands at a destination that must not be replaced (EEXIST)
        fileTooLarge,        // larger than the file system or the process allows (EFBIG)
        nameTooLong,         // the name is longer than the file system allows (ENAMETOOLONG)
        inputOutput,         // the disk reported an input/output error (EIO)
        destinationIsSource, // the destination is the very file being read from (by any name), left alone
        other,               // any other system error: systemError() tells which
    };

    // `systemError` is the errno value behind the failure; `path` the destination.
    FileWriteError(Code code, int systemError, std::string path);
    // The code that names the cause of an errno value.
    static FileWriteError fromSystemError(int systemError, std::string path);
    static Code codeFor(int systemError);

    Code code() const { return code_; }
    int systemError() const { return systemError_; }
    const std::string& path() const { return path_; }
    // The case name ("noSpace"); also the key of the cause's text.
    std::string_view codeName() const;
    // The system's own wording of the error, for logs.
    std::string systemDescription() const;

    bool operator==(const FileWriteError& other) const
    {
        return code_ == other.code_ && systemError_ == other.systemError_ && path_ == other.path_;
    }

private:
    Code code_;
    int systemError_;
    std::string path_;
};

std::string_view toString(FileWriteError::Code code);

} // namespace stratavue
