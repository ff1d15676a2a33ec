#pragma once

#include "GcodeRender/GL/RenderScene.h"
#include "GcodeRender/GL/RenderStats.h"
#include "GcodeRender/GL/SceneCamera.h"
#include "GcodeRender/GL/SceneDrawList.h"

#include <QImage>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>

class QOffscreenSurface;
class QOpenGLContext;
class QTimer;

namespace stratavue {

// On-screen view of a scene, drawn by the same renderer as off-screen frames. It looks from a fixed
// three-quarter view of the scene's camera target at its framing distance until a camera is set.
// It draws in an OpenGL context of its own, off screen, and paints each finished picture as an image
// like any widget: its window stays composed by the raster engine, so adding the view to a shown
// window neither recreates the native window nor starts an OpenGL compositor for it, each a long hold
// of the GUI thread with a software renderer. Where the platform lets OpenGL run off the GUI thread, the
// renderer is made on a worker, in the view's context handed to it, which draws once through every pass
// so that the driver compiles their programs there. GUI thread only.
class SceneViewWidget : public QWidget {
    Q_OBJECT

public:
    explicit SceneViewWidget(QWidget* parent = nullptr);
    ~SceneViewWidget() override;

    // Shows `scene` (none: only a backdrop) and frames it; the data its meshes point to must outlive its display.
    void setScene(std::shared_ptr<const RenderScene> scene);
    // Shows a print job scene (none: only a backdrop) through the view's draw list, framed anew at each
    // paint on the scene's camera target and framing distance. Call update() after changing the scene.
    void setPrintJobScene(std::shared_ptr<const PrintJobScene> scene);
    // Draws from `camera` from now on: the view no longer frames the scene by itself.
    void setCamera(const SceneCamera& camera);
    const SceneCamera& camera() const { return camera_; }
    // How many pictures the view has shown: a picture built in slices counts once, at the paint that
    // shows it once it is complete.
    std::uint64_t framesDrawn() const { return framesDrawn_; }
    // How many slices of pictures built over several turns the view has drawn.
    std::uint64_t slicesDrawn() const { return slicesDrawn_; }
    // Set while the view moves (orbit, zoom, playback), cleared when it rests: interactive frames are
    // drawn faster and coarser (SceneRenderer::setInteractive). Clearing it schedules a full frame.
    void setInteractive(bool interactive);
    bool isInteractive() const { return interactive_; }
    // What the last paint cost.
    const RenderStats& lastStats() const { return stats_; }
    // True when the picture shown is the full-quality one of the view as last asked for. A software
    // renderer builds that picture over several event-loop turns, each drawing for at most
    // sliceBudget, while the last complete picture stays shown; any change of the view starts it anew.
    bool showsCompletePicture() const
    {
        return targetPicture_ == TargetPicture::complete && shownImage_ != ShownImage::newPicture;
    }
    // With the window's composition of a new picture in the same turn, a turn stays well under 100 ms.
    static constexpr std::chrono::milliseconds sliceBudget{30};
    // Draws what a paint would now (its context made first, shown or not) and returns the picture the
    // view shows, at its size in device pixels; a null image without OpenGL.
    QImage grabFramebuffer();
    // The view's context, once made: by a grab, or on the turn after the view's first paint.
    QOpenGLContext* context() const { return context_.get(); }
    // True once memory ran out while the view drew (its renderer's work, or the vertices written on its
    // workers): it then shows its backdrop, as without OpenGL.
    bool ranOutOfMemory() const { return setup_ == Setup::outOfMemory; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct GLState;

    // How far the view's drawing is set up. The context is made by the first paint or grab; for a big
    // scene the renderer, then its shadow map, each on a turn of its own.
    enum class Setup : std::uint8_t {
        noContext,
        rendererOnNextTurn,  // the context is made; the renderer is made on the next turn
        rendererOnWorker,    // the context is handed to a worker that makes the renderer and draws with it once
        shadowMapOnNextTurn, // the renderer is made; its shadow map is made on the next turn
        ready,
        noOpenGL,    // no context could be made: the view shows its backdrop
        cannotDraw,  // the context offers no OpenGL 3.3 core, or the renderer failed: the backdrop
        outOfMemory, // memory ran out while drawing: the view shows its backdrop
    };
    // What the target holds.
    enum class TargetPicture : std::uint8_t {
        none,     // no picture of the scene (the backdrop, or the last picture stretched to a new size)
        some,     // a picture of the scene, moving or of a view asked for earlier
        complete, // the full picture of the view as last asked for
    };
    // How the picture being built (or last built) is drawn.
    enum class PictureKind : std::uint8_t {
        moving,       // an interactive frame, scaled up into the shown texture as it completes
        multisampled, // at rest, into the multisampled buffer
        staged,       // at rest, too big to multisample: single-sampled beside the picture shown
    };
    // How the image painted stands against the target.
    enum class ShownImage : std::uint8_t {
        current,
        stale,      // the target changed since it was read back
        newPicture, // a picture was completed that no paint has shown yet
    };
    // Whether advance() runs inside a paint, inside a grab (which draws a small scene at once) or on a
    // turn of its own, outside a paint.
    enum class Turn : std::uint8_t { paint, grab, betweenPaints };

    // Makes the context (and the renderer's state) at the first call; false without OpenGL.
    bool makeCurrent(Turn turn = Turn::betweenPaints);
    void doneCurrent();
    void initializeGL(Turn turn);
    // advance() with the context current, then the picture read into the shown image if it changed.
    void render(Turn turn);
    void readBack();
    void releaseGL();
    // The renderer, and its shadow map with it or on the next turn (a big scene's view spreads them).
    enum class ShadowMap { now, onNextTurn };
    void makeGLState(ShadowMap shadowMap);
    // What the worker made with the context (startRendererOnWorker): the renderer, or why it has none.
    struct MadeOnWorker {
        std::unique_ptr<GLState> state;
        bool outOfMemory = false;
        std::string error;
    };
    // Whether the renderer may be made on a worker, which has the driver compile its program variants
    // there, by drawing with it once, rather than at the first picture on this thread.
    bool makesRendererOnWorker() const;
    // Hands the context, not current, to a worker that makes the renderer and its shadow map and draws
    // every pass once; takeRendererFromWorker() takes both back once it ends.
    void startRendererOnWorker();
    static MadeOnWorker makeRendererOnWorker(QOpenGLContext& context, QOffscreenSurface& surface,
                                             const std::stop_token& stop);
    void takeRendererFromWorker();
    // The scene the view shows now; one too big to draw within a slice.
    const RenderScene& shownScene() const;
    static bool isBig(const RenderScene& scene);
    bool layoutsPending() const;
    void advance(Turn turn);
    void advanceDrawing(Turn turn);
    void advanceBetweenPaints();
    void failForMemory();

    void frame(const RenderScene& scene);
    void frame(glm::vec3 target, float distance);
    void replaceTarget(const RenderScene& scene, QSize pixels);
    void drawPicture(const RenderScene& scene, QSize pixels, bool restart, bool spread, bool grab);
    void drawAtOnce(const RenderScene& scene, QSize pixels);
    bool uploadForPicture(const RenderScene& scene, QSize pixels);
    bool beginPicture(const RenderScene& scene, QSize pixels);
    void prepareResolve();
    void drawSlice(bool spread, bool grab);
    void showPicture();
    void markPictureEnd();
    // True while a software renderer's threads still work on the picture last completed.
    bool pictureBeingFinished();
    // Whether a software renderer's picture is complete and waits for the paint that shows it: the
    // next one goes on only after, lest it complete first and take its place unseen.
    bool waitsForItsPaint() const;
    void scheduleNextTurn(std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    std::shared_ptr<const RenderScene> scene_;
    std::shared_ptr<const PrintJobScene> jobScene_;
    SceneDrawList drawList_;
    RenderScene emptyScene_;
    SceneCamera camera_;
    bool cameraSet_ = false;
    std::uint64_t framesDrawn_ = 0;
    std::uint64_t slicesDrawn_ = 0;
    RenderStats stats_;
    bool interactive_ = false;
    Setup setup_ = Setup::noContext;
    TargetPicture targetPicture_ = TargetPicture::none;
    PictureKind building_ = PictureKind::multisampled;
    ShownImage shownImage_ = ShownImage::current;
    bool restart_ = true;            // the picture asked for changed since the last paint
    bool changePending_ = false;     // it changed since the picture being built or shown began
    bool uploadsPending_ = false;    // the scene's meshes are being uploaded, over several turns
    bool pictureUnresolved_ = false; // a picture at rest is drawn, to be resolved on the next turn
    bool resizedSincePaint_ = false; // the next paint is the first since the view's size changed
    QTimer* nextTurn_ = nullptr;     // the next slice, on a later turn of the event loop
    RenderStats pendingUploads_;     // uploads done for the next frame, before it began
    SceneCamera pictureCamera_;      // the camera of the picture drawn or being built
    RenderStats buildUploads_;       // the bytes uploaded for it
    QImage shown_;                   // the picture painted, in device pixels
    // The surface and the context first: the GL state below goes before them.
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<GLState> gl_;
    MadeOnWorker madeOnWorker_;  // written by the worker before it ends, read once it is joined
    std::jthread rendererMaker_; // last: joined before the rest goes
};

} // namespace stratavue
