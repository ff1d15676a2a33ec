/*
 * Follows one path from end to end: an adopted context is made current, its 3.3 core functions are
 * fetched, and a colour cleared into a small render buffer comes back through glReadPixels.
 */
#include "GcodeRender/GL/CoreSurfaceFormat.h"
#include "GcodeRender/GL/GLCheck.h"
#include "GcodeRender/GL/SurfacelessContext.h"
#include "tests/support/RequiredEnvironment.h"

#include "TestScenes.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>

#include <gtest/gtest.h>

#include <array>

namespace stratavue {
namespace {

// The context a machine without a window system draws with: it clears a frame buffer of its own
// and reads it back, whatever surface of the application is current with it.
TEST(SurfacelessContext, DrawsIntoItsOwnFrameBuffer)
{
    test::ensureApplication();
    const QSurfaceFormat format = coreSurfaceFormat();
    QOffscreenSurface surface;
    // The format has to be set before create() to take effect.
    surface.setFormat(format);
    surface.create();
    QOpenGLContext context;
    // A failed adoption skips the test, so the asserts below count only where the platform exists.
    if (!adoptSurfacelessContext(context, format)) {
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("no surfaceless EGL platform (Mesa) on this machine");
    }
    ASSERT_TRUE(context.isValid());
    ASSERT_TRUE(context.makeCurrent(&surface));
    QOpenGLFunctions_3_3_Core* gl = currentGL33();
    ASSERT_NE(gl, nullptr) << "no OpenGL 3.3 core";

    GLuint framebuffer = 0;
    GLuint colour = 0;
    gl->glGenFramebuffers(1, &framebuffer);
    gl->glGenRenderbuffers(1, &colour);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, colour);
    gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    ASSERT_EQ(gl->glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    gl->glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    std::array<unsigned char, 4> pixel{};
    gl->glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    // Eight bits per channel store each component times 255: 0.2 gives 51, 0.4 gives 102, 0.6
    // gives 153. These are whole numbers, so the comparison needs no tolerance.
    EXPECT_EQ(pixel, (std::array<unsigned char, 4>{51, 102, 153, 255}));
    EXPECT_EQ(gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Unbound, then deleted while the context is still current, as GL objects can only be freed
    // through a current context.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl->glDeleteRenderbuffers(1, &colour);
    gl->glDeleteFramebuffers(1, &framebuffer);
    context.doneCurrent();
}

} // namespace
} // namespace stratavue
