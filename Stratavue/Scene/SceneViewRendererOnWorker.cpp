// The view's renderer made on a worker that holds the view's context meanwhile.
#include "Stratavue/Scene/SceneViewWidget.h"

#include "GcodeRender/GL/GLCheck.h"
#include "GcodeRender/GL/GLRenderError.h"
#include "GcodeRender/GL/OpenGLThreads.h"
#include "GcodeRender/GL/ShaderVariantWarmUp.h"
#include "Stratavue/Scene/SceneViewGLState.h"

#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QThread>

#include <new>
#include <utility>

namespace stratavue {

bool SceneViewWidget::makesRendererOnWorker() const { return openGLOffTheGuiThread(); }

void SceneViewWidget::startRendererOnWorker()
{
    // The context goes to the worker without a thread, which the worker takes it to, and back.
    context_->doneCurrent();
    context_->moveToThread(nullptr);
    setup_ = Setup::rendererOnWorker;
    rendererMaker_ = std::jthread([this, context = context_.get(), surface = surface_.get()](std::stop_token stop) {
        madeOnWorker_ = makeRendererOnWorker(*context, *surface, stop);
        // Delivered unless the view went meanwhile; its destructor joins this thread first.
        QMetaObject::invokeMethod(
            this, [this] { takeRendererFromWorker(); }, Qt::QueuedConnection);
    });
}

// On the worker: the context and the surface are the view's, which neither touches until it ends.
SceneViewWidget::MadeOnWorker SceneViewWidget::makeRendererOnWorker(QOpenGLContext& context, QOffscreenSurface& surface,
                                                                    const std::stop_token& stop)
{
    MadeOnWorker made;
    context.moveToThread(QThread::currentThread());
    if (!stop.stop_requested() && context.makeCurrent(&surface)) {
        try {
            QOpenGLFunctions_3_3_Core* functions = currentGL33();
            if (functions == nullptr) {
                throw GLRenderError(GLRenderError::Code::openGLUnavailable, "no current OpenGL 3.3 core context");
            }
            made.state = std::make_unique<GLState>(*functions);
            made.state->renderer.makeShadowMap();
            drawEveryPassOnce(*functions, made.state->renderer);
            made.state->resolvedOnce = true; // resolved at a tile's edges too
        } catch (const GLRenderError& error) {
            made.state.reset();
            made.error = error.what();
        } catch (const std::bad_alloc&) {
            made.state.reset();
            made.outOfMemory = true;
        }
        context.doneCurrent();
    } else if (!stop.stop_requested()) {
        made.error = "the context cannot be made current on the worker";
    }
    context.moveToThread(nullptr);
    return made;
}

void SceneViewWidget::takeRendererFromWorker()
{
    if (!rendererMaker_.joinable()) {
        return; // taken already, by a grab
    }
    rendererMaker_.join();
    context_->moveToThread(QThread::currentThread());
    MadeOnWorker made = std::exchange(madeOnWorker_, {});
    if (made.outOfMemory) {
        failForMemory();
        return;
    }
    if (made.state == nullptr) {
        setup_ = Setup::cannotDraw;
        if (!made.error.empty()) {
            qCWarning(lcSceneView, "The scene view cannot draw: %s", made.error.c_str());
        }
        return;
    }
    gl_ = std::move(made.state);
    setup_ = Setup::ready;
    scheduleNextTurn(); // the first picture
}

} // namespace stratavue
