/*
 * Copies a frame buffer's colour, depth and stencil into renderbuffers of its own, and back, by
 * whole-frame blits. canHold() gives the sample count that keep() needs; keep() has make() provide
 * storage of that size and count, copies, and sets the key last. restore() runs the same blit the
 * other way. Both copies leave frame buffer 0 bound and GL_FRAMEBUFFER_SRGB off, so a caller that
 * draws on must set these again.
 */
#include "GcodeRender/GL/HeldPicture.h"

namespace stratavue {

namespace {

GLint attachmentParameter(QOpenGLFunctions_3_3_Core& gl, GLenum attachment, GLenum parameter)
{
    // A query that raises an error writes nothing, so the 0 stays and an object type then reads as
    // GL_NONE.
    GLint value = 0;
    gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, parameter, &value);
    return value;
}

// Copies colour, depth and stencil between frame buffers of one size and sample count, as they stand:
// without the sRGB conversion a blit may make while GL_FRAMEBUFFER_SRGB is on.
void copyBuffers(QOpenGLFunctions_3_3_Core& gl, GLuint from, GLuint to, QSize size)
{
    gl.glDisable(GL_FRAMEBUFFER_SRGB);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    // GL_NEAREST is required as soon as depth or stencil is in the mask, and multisampled blits
    // need equal rectangles.
    gl.glBlitFramebuffer(0, 0, size.width(), size.height(), 0, 0, size.width(), size.height(),
                         GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace

bool HeldPicture::canHold(GLuint framebuffer, int& samples) const
{
    if (framebuffer == 0) {
        return false;
    }
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLint sampleCount = 0;
    gl.glGetIntegerv(GL_SAMPLES, &sampleCount);
    samples = sampleCount;
    const auto color = [&](GLenum parameter) { return attachmentParameter(gl, GL_COLOR_ATTACHMENT0, parameter); };
    // The combined attachment can be queried only when depth and stencil are one object; with two
    // different ones the type stays GL_NONE and the frame buffer is refused.
    const auto depth = [&](GLenum parameter) {
        return attachmentParameter(gl, GL_DEPTH_STENCIL_ATTACHMENT, parameter);
    };
    // The object type is tested first: with nothing attached, the format queries after it would be
    // errors.
    return color(GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) != GL_NONE &&
           color(GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING) == GL_SRGB &&
           color(GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE) == 8 && color(GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE) == 8 &&
           color(GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE) == 8 && color(GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE) == 8 &&
           depth(GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) != GL_NONE &&
           depth(GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE) == 24 && depth(GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE) == 8;
}

void HeldPicture::release()
{
    key_ = 0;
    framebuffer_.reset();
    color_.reset();
    depth_.reset();
    size_ = {};
    samples_ = 0;
}

bool HeldPicture::make(QSize size, int samples)
{
    // Storage is reused while size and samples match. The frame buffer stands for all three
    // objects, as a failed make releases them together.
    if (framebuffer_ && size_ == size && samples_ == samples) {
        return true;
    }
    release();
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    color_ = GLRenderbuffer::create(gl);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, color_.get());
    gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_SRGB8_ALPHA8, size.width(), size.height());
    depth_ = GLRenderbuffer::create(gl);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, depth_.get());
    gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, size.width(), size.height());
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    framebuffer_ = GLFramebuffer::create(gl);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.get());
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_.get());
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_.get());
    // No frame buffer has -1 samples, so a query that fails counts as a mismatch. It must run
    // while the new frame buffer is bound.
    GLint madeSamples = -1;
    gl.glGetIntegerv(GL_SAMPLES, &madeSamples);
    const bool complete = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // A driver may round the samples asked for up: a copy between different counts is not allowed.
    if (!complete || madeSamples != samples) {
        release();
        return false;
    }
    size_ = size;
    samples_ = samples;
    return true;
}

void HeldPicture::keep(GLuint framebuffer, QSize size, int samples, std::uint64_t key)
{
    // Cleared before the storage is touched, so that a failed make() cannot leave the old key on
    // lost contents.
    key_ = 0;
    if (!make(size, samples)) {
        return;
    }
    copyBuffers(*gl_, framebuffer, framebuffer_.get(), size);
    key_ = key;
}

// Needs holds() to be true for the target's size and samples: size_ is the rectangle on both
// sides.
void HeldPicture::restore(GLuint framebuffer) const { copyBuffers(*gl_, framebuffer_.get(), framebuffer, size_); }

} // namespace stratavue
