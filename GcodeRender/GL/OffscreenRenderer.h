#pragma once

#include "GcodeRender/GL/RenderScene.h"
#include "GcodeRender/GL/RenderStats.h"
#include "GcodeRender/GL/SceneCamera.h"
#include "GcodeRender/GL/SceneDrawList.h"

#include <QImage>
#include <QSize>

#include <memory>

namespace stratavue {

// Renders scenes into images without a window: its own surface and OpenGL 3.3 core context, a 4×
// multisampled sRGB frame buffer resolved into a plain one and read back through a pixel buffer.
// Create and destroy it on the GUI thread of a running QGuiApplication, and draw with it there; or hand it
// to one other thread for the drawing (release, then acquire on that thread) and take it back before
// destroying it. Only where openGLOffTheGuiThread() says so may another thread draw.
class OffscreenRenderer {
public:
    // Where the context and its OpenGL objects are made: at once, on the GUI thread; or by the thread
    // that draws, which calls makeContext() and dropContext(), so that the GUI thread only makes and
    // destroys the surface (which the window system wants there) and never compiles or frees anything.
    enum class ContextSetUp { now, byTheDrawingThread };

    // Each side rounded down to an even number, and at least 2: 641 × 479 gives 640 × 478, 1 × 3 gives 2 × 2.
    static QSize frameSize(QSize wanted);

    // Throws GLRenderError (openGLUnavailable, shaderFailed, framebufferIncomplete); with
    // byTheDrawingThread, only openGLUnavailable when no surface can be made.
    explicit OffscreenRenderer(QSize wanted, ContextSetUp setUp = ContextSetUp::now);
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;
    ~OffscreenRenderer();

    QSize size() const;
    // Draws one frame and returns it, top row first, as RGB32 (bytes blue, green, red, 255) in sRGB.
    // The image is reused by the next call: the caller may draw on it (a caption) until then, and
    // copies it to keep it.
    QImage& render(const RenderScene& scene, const SceneCamera& camera);
    // Draws a print job scene the same way, through this renderer's draw list: of a scene drawn
    // before, only what changed since its last frame is uploaded.
    QImage& render(const std::shared_ptr<const PrintJobScene>& scene, const SceneCamera& camera);
    // Frames drawn while the view moves: no shadow map, no multisampling, layers finer than a pixel
    // thinned out (SceneRenderer::setInteractive). Off by default.
    void setInteractive(bool interactive);
    bool isInteractive() const;
    // Layers finer than a pixel merged into bands at rest on a software renderer
    // (SceneRenderer::setLevelOfDetail). On by default.
    void setLevelOfDetail(bool enabled);
    // True when frames at rest leave out layers finer than a pixel (a software renderer).
    bool thinsLayersAtRest() const;
    // The frame input of the last print job scene drawn.
    const SceneDrawList& drawList() const;
    // What the last render() cost.
    const RenderStats& lastStats() const;

    // Makes the context, the shaders and the frame buffers on the calling thread, which has the
    // renderer; nothing when they exist. Throws like the constructor.
    void makeContext();
    // Frees every OpenGL object and the context on the calling thread, which has the renderer; the
    // renderer draws no more until makeContext(). Harmless when repeated.
    void dropContext() noexcept;

    // Hands the renderer from the thread that uses it to the next one: the thread that has it calls
    // release() when done with it, the next calls acquire() before using it. In between, no thread
    // uses it.
    void release();
    void acquire();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace stratavue
