/*
 * Gives a test its own offscreen surface and OpenGL 3.3 core context, current from SetUp to
 * TearDown, with `gl` as the function table to call through.
 */
#pragma once

#include "GcodeRender/GL/GLCheck.h"
#include "tests/support/OpenGLTest.h"
#include "tests/support/RequiredEnvironment.h"

#include "TestScenes.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <gtest/gtest.h>

#include <memory>

namespace stratavue::test {

// A current OpenGL 3.3 core context for the length of a test.
class GLContextTest : public OpenGLTest {
protected:
    void SetUp() override
    {
        OpenGLTest::SetUp();
        if (!isReady())
            return;
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        surface = std::make_unique<QOffscreenSurface>(); // after the application: it takes the screen
        surface->setFormat(format);
        surface->create();
        context = std::make_unique<QOpenGLContext>();
        context->setFormat(format);
        // Order matters: only a created context can be made current, and currentGL33 is asked
        // last, so `gl` stays null if an earlier step fails.
        if (!context->create() || !context->makeCurrent(surface.get()) || (gl = currentGL33()) == nullptr) {
            STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("no OpenGL 3.3 core context on this machine");
        }
    }
    void TearDown() override
    {
        // SetUp may have returned early, or the test may have let the context go itself.
        if (context != nullptr && QOpenGLContext::currentContext() == context.get()) {
            context->doneCurrent();
        }
    }

    // Declared before the context, so destroyed after it.
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLContext> context;
    QOpenGLFunctions_3_3_Core* gl = nullptr;
};

} // namespace stratavue::test
