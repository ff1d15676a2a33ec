#include "Stratavue/Model/DocumentError.h"

namespace stratavue {

DocumentError::DocumentError(Code code, std::string path)
    : std::runtime_error(std::string(toString(code)) + ": " + path), code_(code), path_(std::move(path))
{}

std::string_view DocumentError::codeName() const { return toString(code_); }

std::string_view toString(DocumentError::Code code)
{
    switch (code) {
    case DocumentError::Code::fileReadCorruptFile:
        return "fileReadCorruptFile";
    case DocumentError::Code::fileReadNoSuchFile:
        return "fileReadNoSuchFile";
    case DocumentError::Code::fileReadNoPermission:
        return "fileReadNoPermission";
    case DocumentError::Code::fileReadUnknown:
        return "fileReadUnknown";
    }
    return "fileReadUnknown";
}

} // namespace stratavue
