/*
 * Builds an error's text from its code and payload, as in "duplicateLayer: 7", and hands it to
 * runtime_error, while code and value stay readable on their own.
 */
#include "GcodeCore/InsertionError.h"

#include <array>
#include <string>

namespace stratavue {

namespace {
// Indexed by the enum's numeric value, so the order must stay that of InsertionError::Code.
constexpr std::array<std::string_view, 5> codeNames{
    "layerOutOfRange", "duplicateLayer", "noSourceLine", "lineBeyondFile", "beforeFirstLayer",
};

std::string describe(InsertionError::Code code, std::int64_t value)
{
    std::string text(toString(code));
    if (code != InsertionError::Code::beforeFirstLayer) {
        text += ": ";
        text += std::to_string(value);
    }
    return text;
}
} // namespace

std::string_view toString(InsertionError::Code code) { return codeNames[static_cast<std::size_t>(code)]; }

InsertionError::InsertionError(Code code, std::int64_t value)
    : std::runtime_error(describe(code, value)), code_(code), value_(value)
{}

std::string_view InsertionError::codeName() const { return toString(code_); }

} // namespace stratavue
