#pragma once

#include "GcodeCore/FileWriteError.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace stratavue {

// Why an export could not be written. writerSetupFailed and writerFailed carry a detail: what
// could not be set up ("pdf", "png"…) or the system's description of the failure.
class ExportError : public std::runtime_error {
public:
    enum class Code {
        metalUnavailable,
        pixelBufferAllocationFailed,
        textureCreationFailed,
        writerSetupFailed,
        writerFailed,
        noFrames,
        sceneTooComplex, // the print holds more than an export's scene may (ExportSceneBudget)
    };

    explicit ExportError(Code code, std::string detail = {});
    // A file that could not be written whole: the system's description of the cause as detail.
    ExportError(Code code, const FileWriteError& fileFailure);

    Code code() const { return code_; }
    const std::string& detail() const { return detail_; }
    // Why the file could not be written, when that is what failed.
    const std::optional<FileWriteError>& fileFailure() const { return fileFailure_; }
    // The case name, also the key of the failure text.
    std::string_view codeName() const;
    static std::string_view codeName(Code code);

    bool operator==(const ExportError& other) const
    {
        return code_ == other.code_ && detail_ == other.detail_ && fileFailure_ == other.fileFailure_;
    }

private:
    Code code_;
    std::string detail_;
    std::optional<FileWriteError> fileFailure_;
};

} // namespace stratavue
