/*
 * Turns an error code into its spelled name, which serves both as the exception's what() text and
 * as codeName().
 */
#include "GcodeRender/SceneError.h"

#include <string>

namespace stratavue {

namespace {

std::string_view nameOf(SceneError::Code code)
{
    switch (code) {
    case SceneError::Code::meshTooLarge:
        return "meshTooLarge";
    }
    // Reached only by a value outside the enumeration.
    return "meshTooLarge";
}

} // namespace

SceneError::SceneError(Code code) : std::runtime_error(std::string(nameOf(code))), code_(code) {}

std::string_view SceneError::codeName() const { return nameOf(code_); }

} // namespace stratavue
