#pragma once

#include "GcodeExport/PixelSize.h"
#include "GcodeRender/GL/OffscreenRenderer.h"
#include "GcodeRender/GL/SceneCamera.h"
#include "GcodeRender/GL/SceneDrawList.h"

#include <QImage>
#include <QString>

#include <memory>

namespace stratavue {

class PrintJobScene;

// Draws an export's frames off screen: a print job scene seen from a camera, at one fixed size,
// with a line of text burnt in on request. One per export; create and destroy it on the GUI thread
// of a running QGuiApplication. It draws on that thread, or on one other thread it is handed to
// (release, then acquire there) and taken back from before it is destroyed; only where
// openGLOffTheGuiThread() says so. The backdrop is the scene's own (its studio style).
class FrameRenderer {
public:
    // now: everything is made on the GUI thread. byTheDrawingThread: only the surface; the thread it
    // is handed to makes the rest with makeContext() and frees it with dropContext().
    using ContextSetUp = OffscreenRenderer::ContextSetUp;

    // The size is rounded down to even sides of at least 2 (1081 × 1921 draws 1080 × 1920), as video
    // encoders need. Throws ExportError: metalUnavailable when no OpenGL context can be made,
    // textureCreationFailed when the frame buffer cannot be; a shader that fails throws its GLRenderError.
    explicit FrameRenderer(PixelSize wanted, ContextSetUp setUp = ContextSetUp::now);
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;
    ~FrameRenderer();

    PixelSize size() const { return size_; }
    // True when frames merge the layers finer than a pixel into bands (OffscreenRenderer::thinsLayersAtRest).
    bool mergesLayersAtRest() const;

    // What the next frames show; without a scene they show an empty stage.
    void setScene(std::shared_ptr<const PrintJobScene> scene);
    void setCamera(const SceneCamera& camera);
    const SceneCamera& camera() const { return camera_; }

    // Draws one frame: QImage::Format_RGB32 (bytes blue, green, red, 255), top row first. The frame
    // is the caller's: later frames never change it. The same as readScene() then renderRead().
    QImage render();

    // Takes what the scene shows now and the camera as the next frame's input, so that the scene may
    // show something else (for another renderer) while renderRead() draws it. The input keeps only
    // what the scene never changes once built (its meshes' indices and segments): its owner must not
    // add layers, lay them out again nor restyle them until the frame is drawn. Call it where no other
    // thread changes the scene.
    void readScene();
    // Draws the input readScene() took last, like render().
    QImage renderRead();

    // Burns a line of text into the frame: white at 92 % on a black box at 42 % with rounded
    // corners, the text's baseline `origin` pixels from the left and bottom edges and the box 12
    // pixels around the text. Text wider than the frame is clipped.
    static void drawOverlay(QImage& frame, const QString& text, double origin, double fontSize);

    // On the thread that has the renderer: makes its context, shaders and frame buffers (nothing
    // when they exist; throws like the constructor), or frees them and lets go of the scene, so that
    // the thread that drew pays for both and the GUI thread destroys only the surface.
    void makeContext();
    void dropContext() noexcept;

    // Hands the renderer from the thread that uses it to the next one: the thread that has it calls
    // release() when done with it, the next calls acquire() before using it.
    void release();
    void acquire();

private:
    PixelSize size_;
    std::unique_ptr<OffscreenRenderer> renderer_;
    std::shared_ptr<const PrintJobScene> scene_;
    SceneCamera camera_;
    SceneDrawList drawList_;
    SceneCamera readCamera_;
};

} // namespace stratavue
