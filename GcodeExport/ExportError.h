#pragma once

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
    };

    explicit ExportError(Code code, std::string detail = {});

    Code code() const { return code_; }
    const std::string& detail() const { return detail_; }
    // The case name, also the key of the failure text.
    std::string_view codeName() const;
    static std::string_view codeName(Code code);

    bool operator==(const ExportError& other) const { return code_ == other.code_ && detail_ == other.detail_; }

private:
    Code code_;
    std::string detail_;
};

} // namespace stratavue
