/*
 * Logs and counts pending OpenGL errors, and looks up the current context's 3.3 core functions,
 * giving null at the first requirement not met.
 */
#include "GcodeRender/GL/GLCheck.h"

#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLVersionFunctionsFactory>

namespace stratavue {

namespace {
Q_LOGGING_CATEGORY(lcGL, "com.orvalent.stratavue.gl")
} // namespace

std::size_t drainGLErrors(QOpenGLFunctions_3_3_Core& gl, const char* what)
{
    std::size_t count = 0;
    // A lost context reports errors forever; stop after a handful.
    for (GLenum error = gl.glGetError(); error != GL_NO_ERROR && count < 16; error = gl.glGetError()) {
        qCWarning(lcGL, "OpenGL error 0x%04x after %s", error, what);
        ++count;
    }
    // At most 16, so errors may still be queued when it returns 16.
    return count;
}

QOpenGLFunctions_3_3_Core* currentGL33()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context == nullptr) {
        return nullptr;
    }
    const QSurfaceFormat format = context->format();
    // Pairs compare major first: 4.1 passes, 3.2 fails. OpenGL ES numbers its versions separately,
    // so it is refused whatever its number.
    if (format.version() < qMakePair(3, 3) || context->isOpenGLES()) {
        return nullptr;
    }
    auto* functions = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context);
    if (functions == nullptr || !functions->initializeOpenGLFunctions()) {
        return nullptr;
    }
    return functions;
}

} // namespace stratavue
