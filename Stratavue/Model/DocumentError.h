#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace stratavue {

// Why a file could not become a document. `path` is the file's path as given.
class DocumentError : public std::runtime_error {
public:
    enum class Code : std::uint8_t {
        fileReadCorruptFile,  // not a regular file: a folder, FIFO, device or socket
        fileReadNoSuchFile,   // nothing at the path
        fileReadNoPermission, // not readable by this user
        fileReadUnknown,      // any other failure to read the bytes
    };

    DocumentError(Code code, std::string path);

    Code code() const { return code_; }
    // The case name ("fileReadCorruptFile").
    std::string_view codeName() const;
    const std::string& path() const { return path_; }

    bool operator==(const DocumentError& other) const { return code_ == other.code_ && path_ == other.path_; }

private:
    Code code_;
    std::string path_;
};

std::string_view toString(DocumentError::Code code);

// Why the file could not be read, in the user's words ("vous n’avez pas le droit de le lire").
QString reasonText(const DocumentError& error);
// The file's name and that reason, for the failure screen.
QString failureText(const DocumentError& error);

} // namespace stratavue
