#pragma once

#include "GcodeRender/GL/RenderStats.h"

#include <QOpenGLFunctions_3_3_Core>
#include <QSize>

namespace stratavue {

// A multisampled sRGB frame buffer with depth, resolved into a plain sRGB colour texture; and, for
// frames drawn while the view moves, a single-sampled frame buffer that draws into that texture
// directly. Needs its context current for every call, its destruction included.
class RenderTarget {
public:
    static constexpr int wantedSamples = 4;

    // Throws GLRenderError(framebufferIncomplete) when the buffers cannot be completed.
    RenderTarget(QOpenGLFunctions_3_3_Core& gl, QSize size);
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;
    ~RenderTarget();

    QSize size() const { return size_; }
    int samples() const { return samples_; }
    // The frame buffer to draw into: multisampled, or (false) the single-sampled one over the resolved
    // texture, cheaper for software renderers, for frames drawn while the view moves.
    GLuint drawFramebuffer(bool multisampled = true) const { return multisampled ? multisampled_ : direct_; }
    // Resolves the multisampled colour into the plain buffer; nothing to do after a single-sampled frame.
    void resolve(RenderStats& stats, bool multisampled = true);
    // The plain frame buffer and its colour texture, valid after resolve().
    GLuint resolvedFramebuffer() const { return resolved_; }
    GLuint resolvedTexture() const { return resolvedColor_; }

private:
    void destroy();

    QOpenGLFunctions_3_3_Core& gl_;
    QSize size_;
    int samples_ = 1;
    GLuint multisampled_ = 0;
    GLuint colorBuffer_ = 0;
    GLuint depthBuffer_ = 0;
    GLuint resolved_ = 0;
    GLuint resolvedColor_ = 0;
    GLuint direct_ = 0;
    GLuint directDepth_ = 0;
};

}  // namespace stratavue
