/*
 * Owns the buffers a frame is drawn into and gathers the result in one plain sRGB texture.
 * Multisampled frames get there through resolve(), frames drawn into the direct buffer land there
 * at once because it shares that texture, and staged frames arrive with copyStaging(). The
 * constructor makes everything but the staging buffer, which comes with its first use. A caller
 * draws, calls the matching copy, then reads the resolved frame buffer or texture; the copies
 * leave frame buffer 0 bound.
 */
#include "GcodeRender/GL/RenderTarget.h"

#include "GcodeRender/GL/GLCheck.h"
#include "GcodeRender/GL/GLRenderError.h"

#include <algorithm>
#include <string>

namespace stratavue {

// `filter` must be one without mipmaps, GL_NEAREST or GL_LINEAR: level 0 is all there is, and with
// the default minifying filter the texture would be incomplete. Its pixels are undefined until
// something is drawn.
GLTexture makeColorTexture(QOpenGLFunctions_3_3_Core& gl, QSize size, GLint filter)
{
    GLTexture texture = GLTexture::create(gl);
    gl.glBindTexture(GL_TEXTURE_2D, texture.get());
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, size.width(), size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    nullptr);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // With GL_LINEAR, samples at the border would otherwise blend in the opposite edge.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

GLRenderbuffer makeDepthStencil(QOpenGLFunctions_3_3_Core& gl, QSize size)
{
    GLRenderbuffer buffer = GLRenderbuffer::create(gl);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, buffer.get());
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size.width(), size.height());
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return buffer;
}

RenderTarget::RenderTarget(QOpenGLFunctions_3_3_Core& gl, QSize size) : gl_(gl), size_(size.expandedTo({1, 1}))
{
    GLint maxSamples = 1;
    gl_.glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // Takes four samples or as many as the driver has: a limit of 8 gives 4, a limit of 2 gives 2,
    // and the inner max keeps the clamp's bounds in order should the query give 0.
    samples_ = std::clamp(wantedSamples, 1, std::max(1, static_cast<int>(maxSamples)));

    colorBuffer_ = GLRenderbuffer::create(gl_);
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_.get());
    gl_.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_SRGB8_ALPHA8, size_.width(), size_.height());
    depthBuffer_ = GLRenderbuffer::create(gl_);
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_.get());
    // Colour and depth need the same sample count, or the frame buffer is incomplete.
    gl_.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH24_STENCIL8, size_.width(), size_.height());
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, 0);

    multisampled_ = GLFramebuffer::create(gl_);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, multisampled_.get());
    gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_.get());
    gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_.get());
    const GLenum multisampledStatus = gl_.glCheckFramebufferStatus(GL_FRAMEBUFFER);

    resolvedColor_ = makeColorTexture(gl_, size_, GL_NEAREST);
    resolved_ = GLFramebuffer::create(gl_);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, resolved_.get());
    gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolvedColor_.get(), 0);
    const GLenum resolvedStatus = gl_.glCheckFramebufferStatus(GL_FRAMEBUFFER);

    directDepth_ = makeDepthStencil(gl_, size_);
    direct_ = GLFramebuffer::create(gl_);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, direct_.get());
    gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolvedColor_.get(), 0);
    gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, directDepth_.get());
    const GLenum directStatus = gl_.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // Checked after all three are built, so the message gives each status. Throwing from here
    // still destroys the members already made.
    if (multisampledStatus != GL_FRAMEBUFFER_COMPLETE || resolvedStatus != GL_FRAMEBUFFER_COMPLETE ||
        directStatus != GL_FRAMEBUFFER_COMPLETE) {
        throw GLRenderError(GLRenderError::Code::framebufferIncomplete, "status " + std::to_string(multisampledStatus) +
                                                                            " / " + std::to_string(resolvedStatus) +
                                                                            " / " + std::to_string(directStatus));
    }
}

void RenderTarget::resolve(RenderStats& stats, bool multisampled)
{
    // drawFramebuffer(false) has drawn into the texture already; blitting here would overwrite
    // that frame with the multisampled buffer's content.
    if (!multisampled) {
        return;
    }
    gl_.glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampled_.get());
    gl_.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved_.get());
    // A multisampled blit needs source and target rectangles of the same size. Depth stays behind,
    // as the plain buffer has none.
    gl_.glBlitFramebuffer(0, 0, size_.width(), size_.height(), 0, 0, size_.width(), size_.height(), GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    STRATAVUE_GL_CHECK(gl_, "resolving the multisampled frame", stats.glErrors);
}

// The first call leaves frame buffer 0 bound and later ones leave the binding alone, so the caller
// binds the result itself.
GLuint RenderTarget::stagingFramebuffer()
{
    if (staging_) {
        return staging_.get();
    }
    stagingColor_ = GLRenderbuffer::create(gl_);
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, stagingColor_.get());
    gl_.glRenderbufferStorage(GL_RENDERBUFFER, GL_SRGB8_ALPHA8, size_.width(), size_.height());
    stagingDepth_ = GLRenderbuffer::create(gl_);
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, stagingDepth_.get());
    gl_.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size_.width(), size_.height());
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    staging_ = GLFramebuffer::create(gl_);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, staging_.get());
    gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, stagingColor_.get());
    gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stagingDepth_.get());
    const GLenum status = gl_.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // Without this reset the next call would find staging_ set and return the incomplete
        // buffer.
        staging_.reset();
        throw GLRenderError(GLRenderError::Code::framebufferIncomplete, "staging status " + std::to_string(status));
    }
    return staging_.get();
}

// The staging buffer keeps its colour and depth, so drawing into it can go on after the copy.
void RenderTarget::copyStaging(RenderStats& stats)
{
    if (!staging_) {
        return;
    }
    gl_.glBindFramebuffer(GL_READ_FRAMEBUFFER, staging_.get());
    gl_.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved_.get());
    gl_.glBlitFramebuffer(0, 0, size_.width(), size_.height(), 0, 0, size_.width(), size_.height(), GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    STRATAVUE_GL_CHECK(gl_, "copying the staged frame", stats.glErrors);
}

} // namespace stratavue
