#include "GcodeRender/GL/RenderTarget.h"

#include "GcodeRender/GL/GLCheck.h"
#include "GcodeRender/GL/GLRenderError.h"

#include <algorithm>
#include <string>

namespace stratavue {

RenderTarget::RenderTarget(QOpenGLFunctions_3_3_Core& gl, QSize size) : gl_(gl), size_(size.expandedTo({1, 1})) {
    GLint maxSamples = 1;
    gl_.glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    samples_ = std::clamp(wantedSamples, 1, std::max(1, static_cast<int>(maxSamples)));

    gl_.glGenRenderbuffers(1, &colorBuffer_);
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
    gl_.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_SRGB8_ALPHA8, size_.width(), size_.height());
    gl_.glGenRenderbuffers(1, &depthBuffer_);
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
    gl_.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH24_STENCIL8, size_.width(),
                                         size_.height());
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, 0);

    gl_.glGenFramebuffers(1, &multisampled_);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, multisampled_);
    gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
    gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
    const GLenum multisampledStatus = gl_.glCheckFramebufferStatus(GL_FRAMEBUFFER);

    gl_.glGenTextures(1, &resolvedColor_);
    gl_.glBindTexture(GL_TEXTURE_2D, resolvedColor_);
    gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, size_.width(), size_.height(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_.glBindTexture(GL_TEXTURE_2D, 0);
    gl_.glGenFramebuffers(1, &resolved_);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, resolved_);
    gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolvedColor_, 0);
    const GLenum resolvedStatus = gl_.glCheckFramebufferStatus(GL_FRAMEBUFFER);

    gl_.glGenRenderbuffers(1, &directDepth_);
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, directDepth_);
    gl_.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size_.width(), size_.height());
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl_.glGenFramebuffers(1, &direct_);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, direct_);
    gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolvedColor_, 0);
    gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, directDepth_);
    const GLenum directStatus = gl_.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, 0);

    if (multisampledStatus != GL_FRAMEBUFFER_COMPLETE || resolvedStatus != GL_FRAMEBUFFER_COMPLETE ||
        directStatus != GL_FRAMEBUFFER_COMPLETE) {
        destroy();
        throw GLRenderError(GLRenderError::Code::framebufferIncomplete,
                            "status " + std::to_string(multisampledStatus) + " / " + std::to_string(resolvedStatus) +
                                " / " + std::to_string(directStatus));
    }
}

RenderTarget::~RenderTarget() { destroy(); }

void RenderTarget::destroy() {
    gl_.glDeleteFramebuffers(1, &multisampled_);
    gl_.glDeleteFramebuffers(1, &resolved_);
    gl_.glDeleteFramebuffers(1, &direct_);
    gl_.glDeleteRenderbuffers(1, &colorBuffer_);
    gl_.glDeleteRenderbuffers(1, &depthBuffer_);
    gl_.glDeleteRenderbuffers(1, &directDepth_);
    gl_.glDeleteTextures(1, &resolvedColor_);
    multisampled_ = resolved_ = direct_ = colorBuffer_ = depthBuffer_ = directDepth_ = resolvedColor_ = 0;
}

void RenderTarget::resolve(RenderStats& stats, bool multisampled) {
    if (!multisampled) {
        return;
    }
    gl_.glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampled_);
    gl_.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved_);
    gl_.glBlitFramebuffer(0, 0, size_.width(), size_.height(), 0, 0, size_.width(), size_.height(),
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    STRATAVUE_GL_CHECK(gl_, "resolving the multisampled frame", stats.glErrors);
}

}  // namespace stratavue
