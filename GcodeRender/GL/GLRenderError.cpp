/*
 * Builds an exception's text from its code's name and any detail, such as "shaderFailed: bad
 * stage".
 */
#include "GcodeRender/GL/GLRenderError.h"

namespace stratavue {

// The base is initialised before code_, so the name comes from the parameter through the static
// overload.
GLRenderError::GLRenderError(Code code, const std::string& detail)
    : std::runtime_error(std::string(codeName(code)) + (detail.empty() ? "" : ": " + detail)), code_(code)
{}

std::string_view GLRenderError::codeName() const { return codeName(code_); }

std::string_view GLRenderError::codeName(Code code)
{
    switch (code) {
    case Code::openGLUnavailable:
        return "openGLUnavailable";
    case Code::shaderFailed:
        return "shaderFailed";
    case Code::framebufferIncomplete:
        return "framebufferIncomplete";
    }
    return "unknown";
}

} // namespace stratavue
