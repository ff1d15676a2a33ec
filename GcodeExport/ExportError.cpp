/*
 * Builds the exception an export fails with: both constructors pass through describe, which joins
 * the case name and the detail into the what() text, while the parts stay readable on their own.
 */
#include "GcodeExport/ExportError.h"

namespace stratavue {

namespace {

std::string describe(ExportError::Code code, const std::string& detail)
{
    // "pdf" with writerSetupFailed gives "writerSetupFailed: pdf"; an empty detail leaves the bare
    // name, with no colon.
    std::string text(ExportError::codeName(code));
    if (!detail.empty())
        text += ": " + detail;
    return text;
}

} // namespace

// The base class is initialised first, so describe reads detail before it is moved into detail_.
ExportError::ExportError(Code code, std::string detail)
    : std::runtime_error(describe(code, detail)), code_(code), detail_(std::move(detail))
{}

ExportError::ExportError(Code code, const FileWriteError& fileFailure)
    : ExportError(code, fileFailure.systemDescription())
{
    // A delegating constructor cannot initialise members itself, hence the assignment here.
    fileFailure_ = fileFailure;
}

std::string_view ExportError::codeName() const { return codeName(code_); }

std::string_view ExportError::codeName(Code code)
{
    switch (code) {
    case Code::metalUnavailable:
        return "metalUnavailable";
    case Code::pixelBufferAllocationFailed:
        return "pixelBufferAllocationFailed";
    case Code::textureCreationFailed:
        return "textureCreationFailed";
    case Code::writerSetupFailed:
        return "writerSetupFailed";
    case Code::writerFailed:
        return "writerFailed";
    case Code::noFrames:
        return "noFrames";
    case Code::sceneTooComplex:
        return "sceneTooComplex";
    }
    return "writerFailed";
}

} // namespace stratavue
