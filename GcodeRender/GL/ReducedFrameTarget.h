#pragma once

#include "GcodeRender/GL/GLObject.h"

#include <QOpenGLFunctions_3_3_Core>
#include <QSize>

#include <cstddef>

namespace stratavue {

// Where a scene renderer draws its interactive frames on a single-sampled target: an sRGB colour
// texture and a depth buffer at a fraction of the target's size, made again when the size changes,
// and the filtered stretch of that texture over the caller's framebuffer. Lives in one OpenGL context.
class ReducedFrameTarget {
public:
    // Compiles the scale-up program; throws GLRenderError (shaderFailed).
    explicit ReducedFrameTarget(QOpenGLFunctions_3_3_Core& gl);

    // The frame buffer of `size`, made first when needed; 0 when it cannot be complete.
    GLuint framebuffer(QSize size);
    // Stretches the reduced frame over `framebuffer` of `size` pixels; adds its draw call and errors.
    void scaleUp(GLuint framebuffer, QSize size, std::size_t& drawCalls, std::size_t& glErrors);

private:
    void release();

    QOpenGLFunctions_3_3_Core* gl_;
    GLProgram scaleUpProgram_;
    GLVertexArray emptyVertexArray_; // for the scale-up's triangle, made of its vertex ids
    GLTexture color_;
    GLRenderbuffer depth_;
    GLFramebuffer framebuffer_;
    QSize size_;
};

} // namespace stratavue
