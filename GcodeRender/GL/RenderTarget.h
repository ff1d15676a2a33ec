#pragma once

#include "GcodeRender/GL/GLObject.h"
#include "GcodeRender/GL/RenderStats.h"

#include <QOpenGLFunctions_3_3_Core>
#include <QSize>

namespace stratavue {

// An sRGB colour texture of `size`, clamped at its edges and sampled with `filter`, to draw into.
GLTexture makeColorTexture(QOpenGLFunctions_3_3_Core& gl, QSize size, GLint filter);
// A depth and stencil buffer of `size`, without multisampling.
GLRenderbuffer makeDepthStencil(QOpenGLFunctions_3_3_Core& gl, QSize size);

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

    QSize size() const { return size_; }
    int samples() const { return samples_; }
    // The frame buffer to draw into: multisampled, or (false) the single-sampled one over the resolved
    // texture, cheaper for software renderers, for frames drawn while the view moves.
    GLuint drawFramebuffer(bool multisampled = true) const
    {
        return multisampled ? multisampled_.get() : direct_.get();
    }
    // Resolves the multisampled colour into the plain buffer; nothing to do after a single-sampled frame.
    void resolve(RenderStats& stats, bool multisampled = true);
    // A single-sampled frame buffer of its own (made at the first call), for a frame built over several
    // calls while the plain texture keeps the last one; copyStaging() then puts it into the texture.
    GLuint stagingFramebuffer();
    void copyStaging(RenderStats& stats);
    // The plain frame buffer and its colour texture, valid after resolve().
    GLuint resolvedFramebuffer() const { return resolved_.get(); }
    GLuint resolvedTexture() const { return resolvedColor_.get(); }

private:
    QOpenGLFunctions_3_3_Core& gl_;
    QSize size_;
    int samples_ = 1;
    // Attachments first: the frame buffers go before what they draw into.
    GLRenderbuffer colorBuffer_;
    GLRenderbuffer depthBuffer_;
    GLTexture resolvedColor_;
    GLRenderbuffer directDepth_;
    GLFramebuffer multisampled_;
    GLFramebuffer resolved_;
    GLFramebuffer direct_;
    GLRenderbuffer stagingColor_;
    GLRenderbuffer stagingDepth_;
    GLFramebuffer staging_;
};

} // namespace stratavue
