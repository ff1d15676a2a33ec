#pragma once

// The scene view's OpenGL state, shared by its sources. Internal to the view.
#include "GcodeRender/GL/RenderTarget.h"
#include "GcodeRender/GL/SceneRenderer.h"
#include "Stratavue/Scene/SceneViewWidget.h"

#include <QLoggingCategory>
#include <QOpenGLFunctions_3_3_Core>

#include <memory>

namespace stratavue {

Q_DECLARE_LOGGING_CATEGORY(lcSceneView)

// Made and deleted with the view's context current (initializeGL, releaseGL).
struct SceneViewWidget::GLState {
    QOpenGLFunctions_3_3_Core& gl;
    SceneRenderer renderer;
    std::unique_ptr<RenderTarget> target;
    bool resolvedOnce = false;    // the driver has made its programs for a multisampled resolve
    GLsync pictureDone = nullptr; // marks the end of a software renderer's work on the picture last completed

    explicit GLState(QOpenGLFunctions_3_3_Core& functions) : gl(functions) {}
    GLState(const GLState&) = delete;
    GLState& operator=(const GLState&) = delete;
    ~GLState()
    {
        if (pictureDone != nullptr) {
            gl.glDeleteSync(pictureDone);
        }
    }
};

} // namespace stratavue
