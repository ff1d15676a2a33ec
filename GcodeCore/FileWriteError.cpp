/*
 * Builds the exception for a failed file write, with a cause code, the errno value and the path,
 * and translates errno values into codes. fromSystemError derives the code through codeFor, while
 * the constructor takes whatever code the caller passes. The message joins the code's name, the
 * system's wording and the path.
 */
#include "GcodeCore/FileWriteError.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace stratavue {

namespace {

std::string describe(FileWriteError::Code code, int systemError, const std::string& path)
{
    std::string text(toString(code));
    text += " (";
    text += std::generic_category().message(systemError);
    text += "): ";
    text += path;
    return text;
}

} // namespace

// The base class is initialised before the members, so describe still reads the whole path before
// it is moved into path_.
FileWriteError::FileWriteError(Code code, int systemError, std::string path)
    : std::runtime_error(describe(code, systemError, path)), code_(code), systemError_(systemError),
      path_(std::move(path))
{}

FileWriteError FileWriteError::fromSystemError(int systemError, std::string path)
{
    return {codeFor(systemError), systemError, std::move(path)};
}

// Several errno values may share a code, and systemError_ keeps the exact one. notRegularFile and
// destinationIsSource are never returned here, as no errno value maps to them; they have to be
// given to the constructor directly.
FileWriteError::Code FileWriteError::codeFor(int systemError)
{
    switch (systemError) {
    case ENOSPC:
        return Code::noSpace;
#ifdef EDQUOT
    // Guarded because not every platform defines EDQUOT.
    case EDQUOT:
        return Code::quotaExceeded;
#endif
    case EROFS:
        return Code::readOnly;
    case EACCES:
    case EPERM:
        return Code::accessDenied;
    case ENOENT:
    case ENOTDIR:
        return Code::folderMissing;
    case EISDIR:
        return Code::destinationIsFolder;
    case EEXIST:
        return Code::alreadyExists;
    case EFBIG:
        return Code::fileTooLarge;
    case ENAMETOOLONG:
        return Code::nameTooLong;
    case EIO:
        return Code::inputOutput;
    default:
        return Code::other;
    }
}

std::string_view FileWriteError::codeName() const { return toString(code_); }

std::string FileWriteError::systemDescription() const { return std::generic_category().message(systemError_); }

std::string_view toString(FileWriteError::Code code)
{
    switch (code) {
    case FileWriteError::Code::noSpace:
        return "noSpace";
    case FileWriteError::Code::quotaExceeded:
        return "quotaExceeded";
    case FileWriteError::Code::readOnly:
        return "readOnly";
    case FileWriteError::Code::accessDenied:
        return "accessDenied";
    case FileWriteError::Code::folderMissing:
        return "folderMissing";
    case FileWriteError::Code::destinationIsFolder:
        return "destinationIsFolder";
    case FileWriteError::Code::notRegularFile:
        return "notRegularFile";
    case FileWriteError::Code::alreadyExists:
        return "alreadyExists";
    case FileWriteError::Code::fileTooLarge:
        return "fileTooLarge";
    case FileWriteError::Code::nameTooLong:
        return "nameTooLong";
    case FileWriteError::Code::inputOutput:
        return "inputOutput";
    case FileWriteError::Code::destinationIsSource:
        return "destinationIsSource";
    case FileWriteError::Code::other:
        return "other";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new code lacks its name.
    return "other";
}

} // namespace stratavue
