/*
 * Builds the text that a status failure carries as an exception, from the code's name and, for
 * HTTP failures, the number.
 */
#include "GcodeLive/LiveError.h"

#include <string>

namespace stratavue {

namespace {

std::string describe(LiveError::Code code, int statusCode)
{
    std::string text(LiveError::codeName(code));
    // Status 503 gives "httpStatus 503"; the other codes hold a placeholder 0, which is left out
    // of their text.
    if (code == LiveError::Code::httpStatus) {
        text += ' ';
        text += std::to_string(statusCode);
    }
    return text;
}

} // namespace

LiveError::LiveError(Code code, int statusCode)
    : std::runtime_error(describe(code, statusCode)), code_(code), statusCode_(statusCode)
{}

std::string_view LiveError::codeName(Code code)
{
    switch (code) {
    case Code::invalidHost:
        return "invalidHost";
    case Code::httpStatus:
        return "httpStatus";
    case Code::malformedResponse:
        return "malformedResponse";
    case Code::firmwareDisconnected:
        return "firmwareDisconnected";
    }
    // Reached for a value outside the enum, such as one made by a cast.
    return "malformedResponse";
}

} // namespace stratavue
