#pragma once

#include "GcodeRender/GL/GLObject.h"

#include <QOpenGLFunctions_3_3_Core>
#include <QSize>

#include <cstdint>

namespace stratavue {

// A copy of a frame's colour and depth, samples included, taken part-way through the frame, and the key
// of what had been drawn by then: a later frame whose same first draws would give the same picture
// copies it back instead of drawing them again. Only frame buffers with an sRGB colour of 8 bits a
// channel and a depth of 24 bits with 8 of stencil, as the renderer's targets have, are copied; the
// copy is exact. Lives in one OpenGL context.
class HeldPicture {
public:
    explicit HeldPicture(QOpenGLFunctions_3_3_Core& gl) : gl_(&gl) {}

    // Whether `framebuffer` (bound to GL_FRAMEBUFFER by the call) can be held: not the default one,
    // and of the formats above. Its sample count goes into `samples`.
    bool canHold(GLuint framebuffer, int& samples) const;
    // True when it holds the picture of `key` at `size` with `samples` samples.
    bool holds(std::uint64_t key, QSize size, int samples) const
    {
        return key_ != 0 && key_ == key && size_ == size && samples_ == samples;
    }
    // Copies `framebuffer`'s colour, depth and stencil, as the picture of `key`; holds nothing when
    // its buffers cannot be made.
    void keep(GLuint framebuffer, QSize size, int samples, std::uint64_t key);
    // Copies the picture held into `framebuffer`, of the size and samples it was taken at.
    void restore(GLuint framebuffer) const;
    // Holds nothing, and lets its buffers go.
    void release();

private:
    bool make(QSize size, int samples);

    QOpenGLFunctions_3_3_Core* gl_;
    GLRenderbuffer color_;
    GLRenderbuffer depth_;
    GLFramebuffer framebuffer_;
    QSize size_;
    int samples_ = 0;
    std::uint64_t key_ = 0;
};

} // namespace stratavue
