/*
 * Turns a pair of GLSL sources into a linked program, with the driver's own message in the
 * exception when a stage or the link fails. Shaders and program sit in owning objects from the
 * moment they are created, so a throw at any step releases what was made before it.
 */
#include "GcodeRender/GL/ShaderProgram.h"

#include "GcodeRender/GL/GLRenderError.h"

#include <string>

namespace stratavue {

namespace {

// Serves shader and program logs alike, the caller supplying the GL query. A log longer than the
// buffer is cut short; the reported length leaves out the terminator, so the resize drops it and
// the unused tail.
template <typename GetLog>
std::string driverLog(GetLog getLog)
{
    std::string log(4096, '\0');
    GLsizei length = 0;
    getLog(static_cast<GLsizei>(log.size()), &length, log.data());
    log.resize(static_cast<std::size_t>(length));
    return log;
}

GLShader compileShader(QOpenGLFunctions_3_3_Core& gl, GLenum stage, const char* source, const char* name)
{
    GLShader shader = GLShader::create(gl, stage);
    // Without a length array, GL reads the source up to its terminating null.
    gl.glShaderSource(shader.get(), 1, &source, nullptr);
    gl.glCompileShader(shader.get());
    GLint ok = GL_FALSE;
    gl.glGetShaderiv(shader.get(), GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        const std::string log = driverLog([&](GLsizei size, GLsizei* length, char* text) {
            gl.glGetShaderInfoLog(shader.get(), size, length, text);
        });
        throw GLRenderError(GLRenderError::Code::shaderFailed, std::string(name) + ": " + log);
    }
    return shader;
}

} // namespace

GLProgram buildShaderProgram(QOpenGLFunctions_3_3_Core& gl, const char* vertexSource, const char* fragmentSource,
                             const char* name)
{
    // The shaders are deleted on leaving, linked or not: the program keeps what it needs of them.
    const GLShader vertex = compileShader(gl, GL_VERTEX_SHADER, vertexSource, name);
    const GLShader fragment = compileShader(gl, GL_FRAGMENT_SHADER, fragmentSource, name);
    GLProgram program = GLProgram::create(gl);
    gl.glAttachShader(program.get(), vertex.get());
    gl.glAttachShader(program.get(), fragment.get());
    gl.glLinkProgram(program.get());
    GLint ok = GL_FALSE;
    gl.glGetProgramiv(program.get(), GL_LINK_STATUS, &ok);
    // Stages that compile alone can still fail here, for instance when their varyings differ in
    // type.
    if (ok != GL_TRUE) {
        const std::string log = driverLog([&](GLsizei size, GLsizei* length, char* text) {
            gl.glGetProgramInfoLog(program.get(), size, length, text);
        });
        throw GLRenderError(GLRenderError::Code::shaderFailed, std::string(name) + ": " + log);
    }
    return program;
}

} // namespace stratavue
