/*
 * Draws a frame small and stretches it over a larger one. A caller asks framebuffer() for the
 * buffer, draws the scene into it, then has scaleUp() sample its colour texture across the target.
 * The buffers are kept between frames and replaced when the size changes; the program and the
 * vertex array last as long as the object.
 */
#include "GcodeRender/GL/ReducedFrameTarget.h"

#include "GcodeRender/GL/RenderTarget.h"

#include "GcodeRender/GL/FullScreenTriangle.h"
#include "GcodeRender/GL/GLCheck.h"
#include "GcodeRender/GL/SceneShaderSources.h"
#include "GcodeRender/GL/ShaderProgram.h"

namespace stratavue {

ReducedFrameTarget::ReducedFrameTarget(QOpenGLFunctions_3_3_Core& gl) : gl_(&gl)
{
    scaleUpProgram_ =
        buildShaderProgram(gl, fullScreenTriangleVertexShader, sceneShaders::scaleUpFragmentShader, "scale-up");
    emptyVertexArray_ = GLVertexArray::create(gl);
}

// The frame buffer goes before the attachments it refers to.
void ReducedFrameTarget::release()
{
    framebuffer_.reset();
    color_.reset();
    depth_.reset();
    size_ = {};
}

GLuint ReducedFrameTarget::framebuffer(QSize size)
{
    if (framebuffer_ && size_ == size) {
        return framebuffer_.get();
    }
    release();
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    color_ = makeColorTexture(gl, size, GL_LINEAR); // scaled up: sampled smoothly
    depth_ = makeDepthStencil(gl, size);
    framebuffer_ = GLFramebuffer::create(gl);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.get());
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_.get(), 0);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_.get());
    const bool complete = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // size_ is set after this check, so a failed attempt leaves nothing behind and the next call
    // tries again.
    if (!complete) {
        release();
        return 0;
    }
    size_ = size;
    return framebuffer_.get();
}

void ReducedFrameTarget::scaleUp(GLuint framebuffer, QSize size, std::size_t& drawCalls, std::size_t& glErrors)
{
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glViewport(0, 0, size.width(), size.height());
    // Filtered in linear light: the texture decodes its sRGB values, the framebuffer encodes them again.
    gl.glEnable(GL_FRAMEBUFFER_SRGB);
    // These states are not put back, so whatever draws next must set its own.
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_CULL_FACE);
    gl.glDepthMask(GL_FALSE);
    gl.glUseProgram(scaleUpProgram_.get());
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, color_.get());
    gl.glUniform1i(gl.glGetUniformLocation(scaleUpProgram_.get(), "u_frame"), 0);
    // The core profile draws nothing without a vertex array bound, even when the shader reads no
    // attributes.
    gl.glBindVertexArray(emptyVertexArray_.get());
    gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    ++drawCalls;
    STRATAVUE_GL_CHECK(gl, "scaling up the interactive frame", glErrors);
}

} // namespace stratavue
