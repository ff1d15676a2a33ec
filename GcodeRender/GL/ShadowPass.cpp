/*
 * Draws scene depth as seen from a light into a texture that the scene shader samples with a
 * comparison. The program is built at construction, the map on the first ensureMap, which must
 * come before use. After use the caller sets the two uniforms and draws; the pass leaves its GL
 * state in place.
 */
#include "GcodeRender/GL/ShadowPass.h"

#include "GcodeRender/GL/GLRenderError.h"
#include "GcodeRender/GL/ShaderProgram.h"

#include <array>

namespace stratavue {

namespace {

constexpr const char* depthVertexShader = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_normalEdge;
uniform mat4 u_lightFromMesh;
uniform float u_bandDepth;
void main() {
    gl_Position = u_lightFromMesh * vec4(a_position - vec3(0.0, 0.0, a_normalEdge.w * u_bandDepth), 1.0);
}
)";

// Depth is written without a fragment output, so the body stays empty.
constexpr const char* depthFragmentShader = R"(#version 330 core
void main() {
}
)";

} // namespace

ShadowPass::ShadowPass(QOpenGLFunctions_3_3_Core& gl, int mapSize) : gl_(&gl), mapSize_(mapSize)
{
    program_ = buildShaderProgram(gl, depthVertexShader, depthFragmentShader, "shadow depth");
    lightFromMesh_ = gl.glGetUniformLocation(program_.get(), "u_lightFromMesh");
    bandDepth_ = gl.glGetUniformLocation(program_.get(), "u_bandDepth");
}

void ShadowPass::ensureMap()
{
    // The frame buffer is made last and reset on failure, so holding one means the map is
    // complete.
    if (framebuffer_) {
        return;
    }
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    texture_ = GLTexture::create(gl);
    gl.glBindTexture(GL_TEXTURE_2D, texture_.get());
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, mapSize_, mapSize_, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                    nullptr);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // With comparison on, linear filtering can blend the results of neighbouring texels, which
    // softens the shadow's edge.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const std::array<GLfloat, 4> border{1.0f, 1.0f, 1.0f, 1.0f};
    // Lookups beyond the map meet depth 1, the farthest, and so count as lit.
    gl.glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border.data());
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    framebuffer_ = GLFramebuffer::create(gl);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.get());
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture_.get(), 0);
    // There is no colour attachment to draw to or read from.
    gl.glDrawBuffer(GL_NONE);
    gl.glReadBuffer(GL_NONE);
    const GLenum status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // Both are dropped so that a later call starts afresh.
        framebuffer_.reset();
        texture_.reset();
        throw GLRenderError(GLRenderError::Code::framebufferIncomplete, "shadow map");
    }
}

void ShadowPass::use(bool clear)
{
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.get());
    gl.glViewport(0, 0, mapSize_, mapSize_);
    gl.glDisable(GL_FRAMEBUFFER_SRGB);
    // A clear obeys the depth mask, so writing has to be enabled first.
    gl.glDepthMask(GL_TRUE);
    if (clear) {
        gl.glClearDepth(1.0);
        gl.glClear(GL_DEPTH_BUFFER_BIT);
    }
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LESS);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_BLEND);
    gl.glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes stored depths away from the light, more on steep slopes, so that a surface doesn't
    // shadow itself. It stays enabled on return.
    gl.glPolygonOffset(1.5f, 2.0f);
    gl.glUseProgram(program_.get());
}

} // namespace stratavue
