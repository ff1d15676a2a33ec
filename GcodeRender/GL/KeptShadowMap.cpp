/*
 * Copies a shadow map's depths to a texture of its own, and back, by depth-only blits that both go
 * through copy(). The texture and two frame buffers are made at the first keep() and reused until
 * release(). The key is set only after a complete copy, so holds() has to be true before
 * restore(). Either call ends with frame buffer 0 bound.
 */
#include "GcodeRender/GL/KeptShadowMap.h"

namespace stratavue {

namespace {

// A depth-only frame buffer over `texture`, bound to GL_FRAMEBUFFER; true when complete.
bool attachDepth(QOpenGLFunctions_3_3_Core& gl, GLuint framebuffer, GLuint texture)
{
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
    // With no colour attached, a draw or read buffer naming a colour attachment would make the
    // frame buffer incomplete in OpenGL 3.3.
    gl.glDrawBuffer(GL_NONE);
    gl.glReadBuffer(GL_NONE);
    return gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

} // namespace

void KeptShadowMap::release()
{
    key_ = 0;
    framebuffer_.reset();
    mapFramebuffer_.reset();
    depth_.reset();
}

bool KeptShadowMap::make()
{
    if (framebuffer_) {
        return true;
    }
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    depth_ = GLTexture::create(gl);
    gl.glBindTexture(GL_TEXTURE_2D, depth_.get());
    // A depth blit needs the same format on both sides, so this has to match the maps given to
    // copy().
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, mapSize_, mapSize_, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                    nullptr);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    framebuffer_ = GLFramebuffer::create(gl);
    mapFramebuffer_ = GLFramebuffer::create(gl);
    const bool complete = attachDepth(gl, framebuffer_.get(), depth_.get());
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        release();
        return false;
    }
    return true;
}

bool KeptShadowMap::copy(GLuint map, bool intoMap)
{
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    const bool complete = attachDepth(gl, mapFramebuffer_.get(), map);
    if (complete) {
        // intoMap reads the kept depths and writes the map; keep() passes false for the reverse.
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, intoMap ? framebuffer_.get() : mapFramebuffer_.get());
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, intoMap ? mapFramebuffer_.get() : framebuffer_.get());
        gl.glBlitFramebuffer(0, 0, mapSize_, mapSize_, 0, 0, mapSize_, mapSize_, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    }
    // The map is not left attached: a frame buffer holding it would be one more to keep in step.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, mapFramebuffer_.get());
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
}

void KeptShadowMap::keep(GLuint map, std::uint64_t key)
{
    key_ = 0;
    if (!make()) {
        return;
    }
    if (copy(map, false)) {
        key_ = key;
    }
}

// On false no depth was copied and the key stays, so the kept depths are still valid.
bool KeptShadowMap::restore(GLuint map) { return copy(map, true); }

} // namespace stratavue
