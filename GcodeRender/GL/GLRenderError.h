#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace stratavue {

// Failure to set up OpenGL drawing.
class GLRenderError : public std::runtime_error {
public:
    enum class Code {
        openGLUnavailable,     // no OpenGL 3.3 core context could be made current
        shaderFailed,          // a shader did not compile or link
        framebufferIncomplete, // a frame buffer could not be completed
    };

    GLRenderError(Code code, const std::string& detail);

    Code code() const { return code_; }
    // The code's case name, e.g. "shaderFailed".
    std::string_view codeName() const;
    static std::string_view codeName(Code code);

private:
    Code code_;
};

} // namespace stratavue
