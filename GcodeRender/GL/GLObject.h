#pragma once

#include <QOpenGLFunctions_3_3_Core>

#include <utility>

namespace stratavue {

enum class GLObjectKind { program, shader, buffer, texture, framebuffer, renderbuffer, vertexArray };

// Owns one OpenGL object name and deletes it when destroyed or reset, so that no code path (an
// exception half-way through a set-up included) leaves a name behind. Move-only: a move leaves the
// source empty. The context the object was made in must be current whenever the owner deletes,
// its destruction included: holders declare their owners after whatever makes that context current.
template <GLObjectKind kind>
class GLObject {
public:
    GLObject() = default;
    // Takes over `name` (0 for none), made through `gl`.
    GLObject(QOpenGLFunctions_3_3_Core& gl, GLuint name) noexcept : gl_(&gl), name_(name) {}
    GLObject(GLObject&& other) noexcept : gl_(other.gl_), name_(other.release()) {}
    GLObject& operator=(GLObject&& other) noexcept
    {
        if (this != &other) {
            reset();
            gl_ = other.gl_;
            name_ = other.release();
        }
        return *this;
    }
    GLObject(const GLObject&) = delete;
    GLObject& operator=(const GLObject&) = delete;
    ~GLObject() { reset(); }

    // A new object of this kind; shaders say their stage.
    static GLObject create(QOpenGLFunctions_3_3_Core& gl) requires(kind != GLObjectKind::shader)
    {
        GLuint name = 0;
        if constexpr (kind == GLObjectKind::program) {
            name = gl.glCreateProgram();
        } else if constexpr (kind == GLObjectKind::buffer) {
            gl.glGenBuffers(1, &name);
        } else if constexpr (kind == GLObjectKind::texture) {
            gl.glGenTextures(1, &name);
        } else if constexpr (kind == GLObjectKind::framebuffer) {
            gl.glGenFramebuffers(1, &name);
        } else if constexpr (kind == GLObjectKind::renderbuffer) {
            gl.glGenRenderbuffers(1, &name);
        } else {
            gl.glGenVertexArrays(1, &name);
        }
        return GLObject(gl, name);
    }
    static GLObject create(QOpenGLFunctions_3_3_Core& gl, GLenum stage) requires(kind == GLObjectKind::shader)
    {
        return GLObject(gl, gl.glCreateShader(stage));
    }

    GLuint get() const noexcept { return name_; }
    explicit operator bool() const noexcept { return name_ != 0; }

    // Gives the name up without deleting it.
    [[nodiscard]] GLuint release() noexcept { return std::exchange(name_, 0); }
    // Deletes the name held, if any.
    void reset() noexcept
    {
        if (name_ == 0) {
            return;
        }
        const GLuint name = std::exchange(name_, 0);
        if constexpr (kind == GLObjectKind::program) {
            gl_->glDeleteProgram(name);
        } else if constexpr (kind == GLObjectKind::shader) {
            gl_->glDeleteShader(name);
        } else if constexpr (kind == GLObjectKind::buffer) {
            gl_->glDeleteBuffers(1, &name);
        } else if constexpr (kind == GLObjectKind::texture) {
            gl_->glDeleteTextures(1, &name);
        } else if constexpr (kind == GLObjectKind::framebuffer) {
            gl_->glDeleteFramebuffers(1, &name);
        } else if constexpr (kind == GLObjectKind::renderbuffer) {
            gl_->glDeleteRenderbuffers(1, &name);
        } else {
            gl_->glDeleteVertexArrays(1, &name);
        }
    }

private:
    QOpenGLFunctions_3_3_Core* gl_ = nullptr;
    GLuint name_ = 0;
};

using GLProgram = GLObject<GLObjectKind::program>;
using GLShader = GLObject<GLObjectKind::shader>;
using GLBuffer = GLObject<GLObjectKind::buffer>;
using GLTexture = GLObject<GLObjectKind::texture>;
using GLFramebuffer = GLObject<GLObjectKind::framebuffer>;
using GLRenderbuffer = GLObject<GLObjectKind::renderbuffer>;
using GLVertexArray = GLObject<GLObjectKind::vertexArray>;

} // namespace stratavue
