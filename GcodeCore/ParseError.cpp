/*
 * Builds an error's what() text from its code's name and, when there is one, its payload, as in
 * "unreadable: part.gcode".
 */
#include "GcodeCore/ParseError.h"

#include <array>

namespace stratavue {

namespace {
// Indexed by the enum's value, so the order must match Code: unreadable is 2, the third name.
constexpr std::array<std::string_view, 10> errorNames{
    "corruptArchive",         "malformedSTL",     "unreadable",   "emptyFile",    "notTextGcode",
    "compressedBambuArchive", "noPrintableMoves", "archiveLimit", "malformed3MF", "binaryGcode",
};

std::string describe(ParseError::Code code, const std::string& detail)
{
    std::string text(toString(code));
    if (!detail.empty()) {
        text += ": ";
        text += detail;
    }
    return text;
}
} // namespace

std::string_view toString(ParseError::Code code) { return errorNames[static_cast<std::size_t>(code)]; }

// The base is initialised before the members, so describe reads detail before it is moved from.
ParseError::ParseError(Code code, std::string detail)
    : std::runtime_error(describe(code, detail)), code_(code), detail_(std::move(detail))
{}

std::string_view ParseError::codeName() const { return toString(code_); }

} // namespace stratavue
