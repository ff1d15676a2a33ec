#include "Stratavue/Scene/OpenGLDriverWarmUp.h"

#include "GcodeRender/GL/CoreSurfaceFormat.h"
#include "GcodeRender/GL/OpenGLThreads.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformintegration.h>

namespace stratavue {

namespace {

// One triangle through a program of its own into a small frame buffer, finished: the driver compiles
// a shader and runs it. With `context` current.
bool drawOneTriangle(QOpenGLContext& context)
{
    QOpenGLFramebufferObject target(16, 16);
    if (!target.isValid() || !target.bind())
        return false;
    QOpenGLShaderProgram program;
    const bool linked =
        program.addShaderFromSourceCode(QOpenGLShader::Vertex,
                                        "#version 330 core\n"
                                        "void main() {\n"
                                        "    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);\n"
                                        "    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
                                        "}\n") &&
        program.addShaderFromSourceCode(QOpenGLShader::Fragment, "#version 330 core\n"
                                                                 "out vec4 color;\n"
                                                                 "void main() { color = vec4(1.0); }\n") &&
        program.link() && program.bind();
    if (!linked)
        return false;
    QOpenGLExtraFunctions& gl = *context.extraFunctions();
    GLuint vertexArray = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    gl.glFinish();
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vertexArray);
    program.release();
    target.release();
    return gl.glGetError() == GL_NO_ERROR;
}

} // namespace

// At the interface's priority (never lowered): the driver's drawing threads, made with the first
// context of the process, inherit the priority of the thread that makes it, and they draw the
// window's pictures.
OpenGLDriverWarmUp::OpenGLDriverWarmUp(QObject* receiver) : work_(receiver, BackgroundWork::Priority::asInterface) {}

void OpenGLDriverWarmUp::start(std::function<void(bool drew)> onEnd)
{
    // Asked on the GUI thread first, the window system sets up its OpenGL side here, so that the
    // worker and a view made meanwhile never both set it up. Only under X11, whose off-screen surface
    // is a GLX pixel buffer that any thread may make: elsewhere it may be a hidden window, which only
    // the GUI thread may make.
    QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration();
    if (work_.hasCurrentRun() || QGuiApplication::platformName() != QLatin1String("xcb") || platform == nullptr ||
        !platform->hasCapability(QPlatformIntegration::OpenGL))
        return;
    work_.start<bool>(
        [](std::stop_token) {
            if (!openGLOffTheGuiThread())
                return false;
            // Made here: making it loads the driver.
            QOffscreenSurface surface;
            surface.setFormat(coreSurfaceFormat());
            surface.create();
            QOpenGLContext context;
            context.setFormat(coreSurfaceFormat());
            if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
                return false;
            const bool drew = drawOneTriangle(context);
            context.doneCurrent();
            return drew;
        },
        [onEnd = std::move(onEnd)](bool&& drew) {
            if (onEnd)
                onEnd(drew);
        });
}

} // namespace stratavue
