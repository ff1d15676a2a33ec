#include "GcodeRender/GL/ShaderProgram.h"

#include "GcodeRender/GL/GLRenderError.h"

#include <string>

namespace stratavue {

namespace {

template <typename GetLog>
std::string driverLog(GetLog getLog)
{
    std::string log(4096, '\0');
    GLsizei length = 0;
    getLog(static_cast<GLsizei>(log.size()), &length, log.data());
    log.resize(static_cast<std::size_t>(length));
    return log;
}

GLuint compileShader(QOpenGLFunctions_3_3_Core& gl, GLenum type, const char* source, const char* name)
{
    const GLuint id = gl.glCreateShader(type);
    gl.glShaderSource(id, 1, &source, nullptr);
    gl.glCompileShader(id);
    GLint ok = GL_FALSE;
    gl.glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        const std::string log = driverLog(
            [&](GLsizei size, GLsizei* length, char* text) { gl.glGetShaderInfoLog(id, size, length, text); });
        gl.glDeleteShader(id);
        throw GLRenderError(GLRenderError::Code::shaderFailed, std::string(name) + ": " + log);
    }
    return id;
}

} // namespace

GLuint buildShaderProgram(QOpenGLFunctions_3_3_Core& gl, const char* vertexSource, const char* fragmentSource,
                          const char* name)
{
    const GLuint vertex = compileShader(gl, GL_VERTEX_SHADER, vertexSource, name);
    GLuint fragment = 0;
    try {
        fragment = compileShader(gl, GL_FRAGMENT_SHADER, fragmentSource, name);
    } catch (...) {
        gl.glDeleteShader(vertex);
        throw;
    }
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, vertex);
    gl.glAttachShader(program, fragment);
    gl.glLinkProgram(program);
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        const std::string log = driverLog(
            [&](GLsizei size, GLsizei* length, char* text) { gl.glGetProgramInfoLog(program, size, length, text); });
        gl.glDeleteProgram(program);
        throw GLRenderError(GLRenderError::Code::shaderFailed, std::string(name) + ": " + log);
    }
    return program;
}

} // namespace stratavue
