#include "Stratavue/Scene/SceneViewWidget.h"

#include "GcodeRender/GL/CoreSurfaceFormat.h"
#include "GcodeRender/GL/GLCheck.h"
#include "GcodeRender/GL/GLRenderError.h"
#include "GcodeRender/GL/RenderTarget.h"
#include "GcodeRender/GL/SceneRenderer.h"
#include "Stratavue/Scene/SceneViewGLState.h"

#include <QColor>
#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <new>
#include <optional>
#include <string>
#include <utility>

namespace stratavue {

namespace {

// About 100,000 triangles: what a software renderer draws within a slice's budget.
constexpr std::size_t atOnceIndices = 300'000;

// How soon a view whose uploads wait for vertices being written on workers looks again.
constexpr std::chrono::milliseconds workerPollInterval{4};

// How soon a view whose last slice the driver's threads still draw looks again: a look costs microseconds.
constexpr std::chrono::milliseconds driverPollInterval{1};

} // namespace

Q_LOGGING_CATEGORY(lcSceneView, "com.orvalent.stratavue.gl")

SceneViewWidget::SceneViewWidget(QWidget* parent) : QWidget(parent)
{
    // Every paint covers the whole view with its picture or its backdrop.
    setAttribute(Qt::WA_OpaquePaintEvent);
    camera_ = SceneCamera::threeQuarter(emptyScene_.cameraTarget, emptyScene_.framingDistance);
}

SceneViewWidget::~SceneViewWidget()
{
    if (rendererMaker_.joinable()) {
        rendererMaker_.request_stop();
        takeRendererFromWorker(); // waits for it: its renderer goes with the context current
    }
    if (gl_ != nullptr) {
        releaseGL();
    }
}

bool SceneViewWidget::makeCurrent(Turn turn)
{
    if (setup_ == Setup::rendererOnWorker) {
        if (turn != Turn::grab) {
            return false; // the worker holds the context
        }
        takeRendererFromWorker(); // a grab draws now: it waits for the worker
    }
    if (setup_ == Setup::noOpenGL) {
        return false;
    }
    if (context_ != nullptr) {
        return context_->makeCurrent(surface_.get());
    }
    // The first paint or grab makes the context: it draws off screen, into the renderer's buffers.
    surface_ = std::make_unique<QOffscreenSurface>();
    surface_->setFormat(coreSurfaceFormat());
    surface_->create();
    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(coreSurfaceFormat());
    if (!surface_->isValid() || !context_->create() || !context_->makeCurrent(surface_.get())) {
        qCWarning(lcSceneView, "The scene view has no OpenGL context; it shows its backdrop.");
        context_.reset();
        surface_.reset();
        setup_ = Setup::noOpenGL;
        return false;
    }
    initializeGL(turn);
    return true;
}

void SceneViewWidget::doneCurrent()
{
    if (context_ != nullptr && setup_ != Setup::rendererOnWorker) {
        context_->doneCurrent();
    }
}

void SceneViewWidget::setScene(std::shared_ptr<const RenderScene> scene)
{
    jobScene_.reset();
    scene_ = std::move(scene);
    frame(scene_ != nullptr ? *scene_ : emptyScene_);
    restart_ = true;
    update();
}

void SceneViewWidget::setPrintJobScene(std::shared_ptr<const PrintJobScene> scene)
{
    scene_.reset();
    jobScene_ = std::move(scene);
    // The draw list reads every layer of the scene (a tenth of a second for a print of a hundred
    // thousand layers): it is brought up to date by the view's next turn, not by its caller's.
    if (jobScene_ != nullptr) {
        frame(jobScene_->cameraTargetPosition(), jobScene_->framingDistance());
    }
    restart_ = true;
    update();
}

void SceneViewWidget::setCamera(const SceneCamera& camera)
{
    cameraSet_ = true;
    if (camera != camera_) {
        camera_ = camera;
        update();
    }
}

void SceneViewWidget::setInteractive(bool interactive)
{
    if (interactive == interactive_) {
        return;
    }
    interactive_ = interactive;
    if (!interactive_) {
        restart_ = true;
        update(); // the full-quality frame of the view at rest
    }
}

void SceneViewWidget::frame(const RenderScene& scene) { frame(scene.cameraTarget, scene.framingDistance); }

void SceneViewWidget::frame(glm::vec3 target, float distance)
{
    if (!cameraSet_) {
        camera_ = SceneCamera::threeQuarter(target, distance);
    }
}

void SceneViewWidget::initializeGL(Turn turn)
{
    if (currentGL33() == nullptr) {
        qCWarning(lcSceneView, "The scene view has no OpenGL 3.3 core context; it stays empty.");
        setup_ = Setup::cannotDraw;
        return;
    }
    // The renderer's programs are made on a turn of their own, not with the context (making it took this
    // turn's time): a software renderer takes a while to compile them. A grab draws a scene small enough
    // at once.
    setup_ = Setup::rendererOnNextTurn;
    if (isBig(shownScene()) || turn != Turn::grab) {
        scheduleNextTurn();
        return;
    }
    try {
        makeGLState(ShadowMap::now);
    } catch (const std::bad_alloc&) {
        failForMemory();
    }
}

const RenderScene& SceneViewWidget::shownScene() const
{
    if (jobScene_ != nullptr) {
        return drawList_.renderScene(); // as the view's last turn read it
    }
    return scene_ != nullptr ? *scene_ : emptyScene_;
}

bool SceneViewWidget::isBig(const RenderScene& scene)
{
    std::size_t indices = 0;
    for (const MeshInput& mesh : scene.meshes) {
        indices += mesh.indexCount();
    }
    return indices > atOnceIndices;
}

void SceneViewWidget::makeGLState(ShadowMap shadowMap)
{
    setup_ = Setup::cannotDraw;
    QOpenGLFunctions_3_3_Core* functions = currentGL33();
    if (functions == nullptr) {
        return;
    }
    try {
        gl_ = std::make_unique<GLState>(*functions);
        if (shadowMap == ShadowMap::now) {
            gl_->renderer.makeShadowMap();
        }
        setup_ = shadowMap == ShadowMap::onNextTurn ? Setup::shadowMapOnNextTurn : Setup::ready;
    } catch (const GLRenderError& error) {
        gl_.reset();
        setup_ = Setup::cannotDraw;
        qCWarning(lcSceneView, "The scene view cannot draw: %s", error.what());
    }
}

// A software renderer compiles the programs that resolve a multisampled picture at the first resolve,
// tens of milliseconds on the calling thread: before the first picture at rest of a big scene is
// resolved, a small target is, on a turn of its own, so that the picture's turns do not add them to
// theirs. Wider and taller than one of the driver's 64-pixel tiles and no multiple of it, it has the
// programs of whole tiles and of edges made.
void SceneViewWidget::prepareResolve()
{
    RenderTarget small(gl_->gl, QSize(96, 96));
    small.resolve(stats_, true);
    gl_->resolvedOnce = true;
}

// Out of memory while drawing (a model too big for the memory there is): the view lets its renderer go,
// and what it holds with it, and shows its backdrop from then on, as when it cannot draw for OpenGL; the
// document it shows stays open. With the context current.
void SceneViewWidget::failForMemory()
{
    qCWarning(lcSceneView, "The scene view cannot draw: out of memory");
    setup_ = Setup::outOfMemory;
    if (nextTurn_ != nullptr) {
        nextTurn_->stop();
    }
    uploadsPending_ = false;
    pictureUnresolved_ = false;
    shownImage_ = ShownImage::current;
    targetPicture_ = TargetPicture::none;
    gl_.reset();
    shown_ = QImage();
    update();
}

void SceneViewWidget::releaseGL()
{
    if (setup_ == Setup::rendererOnNextTurn || setup_ == Setup::shadowMapOnNextTurn) {
        setup_ = Setup::cannotDraw;
    }
    const bool current = context_ != nullptr && context_->makeCurrent(surface_.get());
    pictureUnresolved_ = false;
    gl_.reset();
    if (current) {
        context_->doneCurrent();
    }
}

void SceneViewWidget::render(Turn turn)
{
    if (turn == Turn::paint && context_ == nullptr && setup_ == Setup::noContext) {
        // The window's frame with this view shows its backdrop: the context is made on the next turn,
        // so that the window's first composition does not wait for the driver to make it.
        scheduleNextTurn();
        return;
    }
    if (!makeCurrent(turn)) {
        return;
    }
    // A software renderer's paint shows the complete picture waiting for it as it is; the next goes on
    // from the next turn. (A hardware GPU draws a picture whole in the turn that shows it.)
    if (turn == Turn::paint && waitsForItsPaint()) {
        scheduleNextTurn();
    } else {
        advance(turn);
    }
    resizedSincePaint_ = false;
    bool stale = shownImage_ != ShownImage::current;
    if (gl_ != nullptr && gl_->target != nullptr && stale) {
        readBack();
        stale = false;
    }
    doneCurrent();
    if (shownImage_ == ShownImage::newPicture) {
        ++framesDrawn_;
    }
    shownImage_ = stale ? ShownImage::stale : ShownImage::current;
}

// The resolved picture holds sRGB values, read as they stand; OpenGL's rows run bottom to top.
void SceneViewWidget::readBack()
{
    QOpenGLFunctions_3_3_Core& gl = gl_->gl;
    const QSize pixels = gl_->target->size();
    if (shown_.size() != pixels || shown_.format() != QImage::Format_RGB32) {
        shown_ = QImage(pixels, QImage::Format_RGB32);
    }
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_->target->resolvedFramebuffer());
    gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Blue, green, red, alpha in memory: the layout of QImage::Format_RGB32.
    gl.glReadPixels(0, 0, pixels.width(), pixels.height(), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, shown_.bits());
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    shown_.mirror(false, true);
    shown_.setDevicePixelRatio(devicePixelRatio());
    STRATAVUE_GL_CHECK(gl, "reading the scene view's picture", stats_.glErrors);
}

void SceneViewWidget::paintEvent(QPaintEvent* event)
{
    render(Turn::paint);
    QPainter painter(this);
    const QSize pixels = size() * devicePixelRatio();
    if (!shown_.isNull() && shown_.size() == pixels) {
        painter.drawImage(event->rect(), shown_,
                          QRectF(QPointF(event->rect().topLeft()) * devicePixelRatio(),
                                 QSizeF(event->rect().size()) * devicePixelRatio()));
        return;
    }
    // Until the view has a picture of its size: its backdrop, whose sRGB values go in as they stand.
    const glm::vec4& backdrop = shownScene().backdrop;
    painter.fillRect(event->rect(), QColor::fromRgbF(backdrop.r, backdrop.g, backdrop.b));
}

QImage SceneViewWidget::grabFramebuffer()
{
    render(Turn::grab);
    return shown_;
}

// While a print job scene lays out a change in the background, only the layers a moving picture draws
// have their new colours: the view draws moving pictures until the rest arrives.
bool SceneViewWidget::layoutsPending() const { return jobScene_ != nullptr && jobScene_->hasPendingLayouts(); }

// Moves the picture's building on by a slice: what a paint does before it shows the picture.
void SceneViewWidget::advance(Turn turn)
{
    if (setup_ == Setup::outOfMemory) {
        return;
    }
    try {
        advanceDrawing(turn);
    } catch (const std::bad_alloc&) {
        failForMemory();
    }
}

void SceneViewWidget::advanceDrawing(Turn turn)
{
    const bool betweenPaints = turn == Turn::betweenPaints;
    bool restart = std::exchange(restart_, false);
    if (jobScene_ != nullptr) {
        // The print may have moved (layers arriving, a focus): the fixed view follows it.
        frame(drawList_.update(jobScene_));
        restart = restart || drawList_.lastChanges() != SceneDrawList::Changes{};
    }
    const RenderScene& scene = jobScene_ != nullptr ? drawList_.renderScene()
                               : scene_ != nullptr  ? *scene_
                                                    : emptyScene_;
    // A grab of a scene small enough makes what the view still lacks and draws at once; otherwise each
    // piece of the set-up takes a turn of its own (a software renderer takes tens of milliseconds for each).
    const bool big = isBig(scene);
    const bool atOnce = turn == Turn::grab && !big;
    if (gl_ == nullptr) {
        if (setup_ == Setup::rendererOnNextTurn && betweenPaints && makesRendererOnWorker()) {
            restart_ = restart_ || restart;
            startRendererOnWorker(); // its end asks for the next turn
            return;
        }
        if (setup_ == Setup::rendererOnNextTurn && (betweenPaints || atOnce)) {
            makeGLState(atOnce ? ShadowMap::now : ShadowMap::onNextTurn);
        }
        if (gl_ == nullptr || !atOnce) {
            if (setup_ == Setup::rendererOnNextTurn || gl_ != nullptr) {
                restart_ = restart_ || restart;
                scheduleNextTurn(); // the picture on the next turn
            }
            return;
        }
    }
    if (setup_ == Setup::shadowMapOnNextTurn) {
        if (betweenPaints || atOnce) {
            setup_ = Setup::ready;
            try {
                gl_->renderer.makeShadowMap();
            } catch (const GLRenderError& error) {
                qCWarning(lcSceneView, "The scene view cannot draw: %s", error.what());
            }
        }
        if (!atOnce) {
            restart_ = restart_ || restart;
            // Asked for once the map is made: a zero timer started before it would be due before the
            // timers that came due meanwhile, and the next turn would follow this one at once.
            scheduleNextTurn();
            return;
        }
    }
    const QSize pixels = size() * devicePixelRatio();
    if (pixels.width() <= 0 || pixels.height() <= 0) {
        return;
    }
    const bool software = gl_->renderer.thinsLayersAtRest();
    try {
        if (!gl_->target || gl_->target->size() != pixels) {
            const bool firstTarget = gl_->target == nullptr;
            if (software && firstTarget && !betweenPaints && (big || turn == Turn::paint)) {
                // The first target is made on a turn of its own, the view showing its backdrop meanwhile.
                restart_ = true;
                scheduleNextTurn();
                return;
            }
            gl_->renderer.cancelFrame(); // it drew into the old target
            pictureUnresolved_ = false;
            replaceTarget(scene, pixels);
            targetPicture_ = TargetPicture::none;
            restart = true;
            if (software && betweenPaints && (big || firstTarget)) {
                // Making it took this turn (a software renderer clears its buffers); pictures next turn.
                restart_ = true;
                scheduleNextTurn();
                return;
            }
        }
    } catch (const GLRenderError& error) {
        qCWarning(lcSceneView, "The scene view cannot draw: %s", error.what());
        return;
    }
    if (resizedSincePaint_ && !betweenPaints && gl_->renderer.thinsLayersAtRest()) {
        // The paint after a resize, often one of many while the window lays itself out or is
        // resized: it makes the buffers and shows what there is, and the picture of the new size is
        // built from the next turn on.
        restart_ = restart_ || restart;
        scheduleNextTurn();
        return;
    }
    try {
        // A big scene's picture at rest spreads its costly steps over turns; a grab draws at once.
        drawPicture(scene, pixels, restart, turn != Turn::grab && big, turn == Turn::grab);
    } catch (const GLRenderError& error) {
        gl_->renderer.cancelFrame();
        qCWarning(lcSceneView, "The scene view cannot draw: %s", error.what());
    }
}

void SceneViewWidget::resizeEvent(QResizeEvent* event)
{
    resizedSincePaint_ = true;
    QWidget::resizeEvent(event);
}

// A target of the new size starts with the last picture stretched over it, so that the view does not
// flash its backdrop while the first picture of the new size is built; a first target with the backdrop.
void SceneViewWidget::replaceTarget(const RenderScene& scene, QSize pixels)
{
    QOpenGLFunctions_3_3_Core& gl = gl_->gl;
    auto next = std::make_unique<RenderTarget>(gl, pixels);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, next->resolvedFramebuffer());
    gl.glDisable(GL_FRAMEBUFFER_SRGB);
    const bool hadPicture = gl_->target != nullptr && targetPicture_ != TargetPicture::none;
    // A software renderer takes tens of milliseconds to stretch the last picture in GL, on the GUI
    // thread, at every resize (a banner shown above the view, a pane opened): the image shown, which
    // holds that picture already, is stretched instead, and the target keeps the backdrop until
    // its own first picture.
    const bool stretchShown = hadPicture && gl_->renderer.thinsLayersAtRest() && shownImage_ == ShownImage::current &&
                              !shown_.isNull() && shown_.size() == gl_->target->size();
    if (hadPicture && !stretchShown) {
        const QSize last = gl_->target->size();
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_->target->resolvedFramebuffer());
        gl.glBlitFramebuffer(0, 0, last.width(), last.height(), 0, 0, pixels.width(), pixels.height(),
                             GL_COLOR_BUFFER_BIT, GL_LINEAR);
    } else {
        // The texture holds sRGB values: the backdrop's go in as they stand.
        gl.glClearColor(scene.backdrop.r, scene.backdrop.g, scene.backdrop.b, 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl_->target = std::move(next);
    if (stretchShown) {
        const qreal ratio = shown_.devicePixelRatio();
        shown_ = shown_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        shown_.setDevicePixelRatio(ratio);
    } else if (shownImage_ == ShownImage::current) {
        shownImage_ = ShownImage::stale;
    }
    RenderStats ignored;
    STRATAVUE_GL_CHECK(gl, "making the scene view's buffers", ignored.glErrors);
}

// A hardware GPU draws every picture at once. A software renderer builds every picture over turns of
// the event loop, each slice drawing for at most sliceBudget, while the last complete picture stays
// shown: the scene's meshes are uploaded first, a slice's budget at a time, then the picture is drawn in
// slices and put on the screen once complete. A picture at rest is drawn again from the start whenever
// what it shows changes; a moving one is finished, and the next begins from the view as it is then, so
// that a view that keeps moving still shows a new picture every few turns. A view with no picture yet
// first gets a moving one, as soon as the meshes it draws are uploaded.
void SceneViewWidget::drawPicture(const RenderScene& scene, QSize pixels, bool restart, bool spread, bool grab)
{
    SceneRenderer& renderer = gl_->renderer;
    if (restart) {
        uploadsPending_ = true;
    }
    if (!renderer.thinsLayersAtRest()) {
        drawAtOnce(scene, pixels);
        return;
    }
    changePending_ = changePending_ || restart || camera_ != pictureCamera_;
    if (std::exchange(pictureUnresolved_, false) && !changePending_) {
        if (renderer.sliceBeingDrawn()) {
            pictureUnresolved_ = true; // resolving it would wait for the driver's threads
            scheduleNextTurn(driverPollInterval);
            return;
        }
        if (building_ == PictureKind::multisampled && !gl_->resolvedOnce) {
            prepareResolve();
            pictureUnresolved_ = true;
            scheduleNextTurn();
            return;
        }
        showPicture();
        return;
    }
    if (changePending_ && renderer.frameInProgress() && building_ != PictureKind::moving) {
        renderer.cancelFrame(); // the picture at rest asked for changed: begin it again
    }
    if (!renderer.frameInProgress()) {
        const bool complete = targetPicture_ == TargetPicture::complete;
        if (!changePending_ &&
            (complete || ((interactive_ || layoutsPending()) && targetPicture_ != TargetPicture::none))) {
            return; // the picture shown is the one asked for
        }
        if (!uploadForPicture(scene, pixels) || !beginPicture(scene, pixels)) {
            return;
        }
        if (spread && building_ != PictureKind::moving) {
            // Beginning it sorted every layer of the scene: its drawing starts on the next turn.
            scheduleNextTurn();
            return;
        }
    }
    drawSlice(spread, grab);
}

// The hardware path: uploads spread over turns once a picture is shown, then the whole frame.
void SceneViewWidget::drawAtOnce(const RenderScene& scene, QSize pixels)
{
    SceneRenderer& renderer = gl_->renderer;
    RenderTarget& target = *gl_->target;
    renderer.setInteractive(interactive_);
    const auto budget = targetPicture_ != TargetPicture::none ? sliceBudget : std::chrono::milliseconds::max();
    if (uploadsPending_ && !renderer.upload(scene, budget, pendingUploads_)) {
        ++slicesDrawn_;
        if (targetPicture_ == TargetPicture::complete) {
            targetPicture_ = TargetPicture::some;
        }
        scheduleNextTurn();
        return;
    }
    uploadsPending_ = false;
    shownImage_ = ShownImage::newPicture;
    const bool multisampled = !renderer.drawsInteractiveFrames();
    renderer.render(scene, camera_, pixels, target.drawFramebuffer(multisampled));
    stats_ = renderer.lastStats();
    stats_.addUploads(std::exchange(pendingUploads_, {}));
    target.resolve(stats_, multisampled);
    pictureCamera_ = camera_;
    targetPicture_ = multisampled ? TargetPicture::complete : TargetPicture::some;
}

// Uploads a slice's worth of what changed in the scene. True when the next picture can begin: every
// mesh is resident, or, for a view with no picture yet, every mesh a moving picture draws.
bool SceneViewWidget::uploadForPicture(const RenderScene& scene, QSize pixels)
{
    SceneRenderer& renderer = gl_->renderer;
    if (!uploadsPending_ ||
        (targetPicture_ == TargetPicture::none && renderer.interactiveFrameResident(scene, camera_, pixels))) {
        return true;
    }
    const std::size_t before = pendingUploads_.uploadedVertexBytes + pendingUploads_.uploadedIndexBytes;
    uploadsPending_ = !renderer.upload(scene, sliceBudget, pendingUploads_);
    if (!uploadsPending_) {
        return true;
    }
    ++slicesDrawn_; // a turn of the picture's building, as its slices
    // Nothing to copy yet: the workers are writing the vertices; look again a little later rather
    // than at every turn.
    const bool progressed = pendingUploads_.uploadedVertexBytes + pendingUploads_.uploadedIndexBytes != before;
    scheduleNextTurn(progressed ? std::chrono::milliseconds(0) : workerPollInterval);
    return false;
}

// Begins the picture of the view as it is now. A view with no picture yet, or one that moves, begins a
// moving picture; a small picture at rest, cheaper than a slice, is drawn whole instead.
bool SceneViewWidget::beginPicture(const RenderScene& scene, QSize pixels)
{
    SceneRenderer& renderer = gl_->renderer;
    RenderTarget& target = *gl_->target;
    changePending_ = false;
    pictureCamera_ = camera_;
    if (targetPicture_ == TargetPicture::complete) {
        targetPicture_ = TargetPicture::some;
    }
    // What the picture's uploads cost, those made before it began included.
    buildUploads_ = std::exchange(pendingUploads_, {});
    const auto uploads = uploadsPending_ ? SceneRenderer::MeshUploads::none : SceneRenderer::MeshUploads::all;
    bool moving = interactive_ || targetPicture_ == TargetPicture::none;
    if (!interactive_ && !uploadsPending_ && !layoutsPending()) {
        renderer.setInteractive(false);
        renderer.beginFrame(scene, camera_, pixels, target.drawFramebuffer(true));
        buildUploads_.addUploads(renderer.lastStats());
        moving = moving && renderer.frameIndexCount() > atOnceIndices;
        if (!moving) {
            building_ = renderer.wantsMultisampling() ? PictureKind::multisampled : PictureKind::staged;
            if (building_ == PictureKind::staged) {
                // A frame too big to multisample is built single-sampled, beside the picture shown.
                renderer.beginFrame(scene, camera_, pixels, target.stagingFramebuffer());
            }
            return renderer.frameInProgress();
        }
        renderer.cancelFrame();
    }
    building_ = PictureKind::moving;
    renderer.setInteractive(true);
    renderer.beginFrame(scene, camera_, pixels, target.drawFramebuffer(false), uploads);
    buildUploads_.addUploads(renderer.lastStats());
    return renderer.frameInProgress();
}

// Draws a slice of the picture in progress and, once it is complete, puts it on the screen: at once,
// or, for a picture at rest that is `spread` or not drawn for a grab, on a later turn, so that a
// software renderer's threads finish rasterising it meanwhile rather than while this thread waits for
// them to resolve or copy it.
void SceneViewWidget::drawSlice(bool spread, bool grab)
{
    SceneRenderer& renderer = gl_->renderer;
    if (renderer.frameInProgress() && renderer.frameIndexCount() > atOnceIndices && renderer.sliceBeingDrawn()) {
        scheduleNextTurn(driverPollInterval); // the next slice once the driver's threads drew the last
        return;
    }
    ++slicesDrawn_;
    // A small frame costs less than a slice's budget: drawn whole, it shows at once.
    if (renderer.frameIndexCount() <= atOnceIndices) {
        renderer.finishFrame();
    }
    if (renderer.frameInProgress() && !renderer.continueFrame(sliceBudget)) {
        scheduleNextTurn();
        return;
    }
    if ((spread || !grab) && building_ != PictureKind::moving) {
        pictureUnresolved_ = true;
        scheduleNextTurn();
        return;
    }
    showPicture();
}

// Puts the picture the renderer completed into the target the view reads back.
void SceneViewWidget::showPicture()
{
    SceneRenderer& renderer = gl_->renderer;
    RenderTarget& target = *gl_->target;
    stats_ = renderer.lastStats();
    stats_.uploadedVertexBytes = buildUploads_.uploadedVertexBytes;
    stats_.uploadedIndexBytes = buildUploads_.uploadedIndexBytes;
    switch (building_) {
    case PictureKind::moving:
        target.resolve(stats_, false); // scaled up into the shown texture as it completed
        break;
    case PictureKind::multisampled:
        target.resolve(stats_, true);
        gl_->resolvedOnce = true;
        break;
    case PictureKind::staged:
        target.copyStaging(stats_);
        break;
    }
    markPictureEnd();
    shownImage_ = ShownImage::newPicture;
    targetPicture_ = building_ == PictureKind::moving ? TargetPicture::some : TargetPicture::complete;
    if (changePending_ || uploadsPending_ || (!interactive_ && targetPicture_ != TargetPicture::complete)) {
        scheduleNextTurn(); // the view asks for another picture
    }
}

bool SceneViewWidget::waitsForItsPaint() const
{
    return shownImage_ == ShownImage::newPicture && gl_ != nullptr && gl_->renderer.thinsLayersAtRest();
}

// A software renderer's threads resolve or copy the picture after the call that asks: its paint, which
// reads the picture back, is asked for once they are done (pictureBeingFinished), so that the window's
// composition does not wait for them.
void SceneViewWidget::markPictureEnd()
{
    if (!gl_->renderer.thinsLayersAtRest()) {
        return;
    }
    QOpenGLFunctions_3_3_Core& gl = gl_->gl;
    if (gl_->pictureDone != nullptr) {
        gl.glDeleteSync(gl_->pictureDone);
    }
    gl_->pictureDone = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl.glFlush();
}

bool SceneViewWidget::pictureBeingFinished()
{
    if (gl_ == nullptr || gl_->pictureDone == nullptr) {
        return false;
    }
    QOpenGLFunctions_3_3_Core& gl = gl_->gl;
    if (gl.glClientWaitSync(gl_->pictureDone, 0, 0) == GL_TIMEOUT_EXPIRED) {
        return true;
    }
    gl.glDeleteSync(gl_->pictureDone);
    gl_->pictureDone = nullptr;
    return false;
}

// The next slice on a later turn of the event loop, after the input and timers waiting now. It is
// drawn outside a paint, so that the window is not composed again for a picture that has not changed;
// a paint shows the picture once it is complete.
void SceneViewWidget::scheduleNextTurn(std::chrono::milliseconds delay)
{
    // A zero timer rather than a posted call: posted calls run back to back in one pass of the event
    // loop, where timers and input would wait for two slices or more.
    if (nextTurn_ == nullptr) {
        nextTurn_ = new QTimer(this);
        nextTurn_->setSingleShot(true);
        nextTurn_->setInterval(0);
        connect(nextTurn_, &QTimer::timeout, this, &SceneViewWidget::advanceBetweenPaints);
    }
    if (!nextTurn_->isActive()) {
        nextTurn_->start(static_cast<int>(delay.count()));
    } else if (delay.count() == 0 && nextTurn_->interval() != 0) {
        nextTurn_->start(0);
    }
}

void SceneViewWidget::advanceBetweenPaints()
{
    if (context_ == nullptr && setup_ == Setup::noContext && isVisible()) {
        // This turn makes the context alone; the renderer comes on the next.
        if (makeCurrent(Turn::betweenPaints)) {
            doneCurrent();
        } else {
            update(); // the backdrop, for good
        }
        return;
    }
    if ((gl_ == nullptr && setup_ != Setup::rendererOnNextTurn) || context_ == nullptr || !isVisible() ||
        !makeCurrent()) {
        update();
        return;
    }
    // A complete picture is painted before the next one goes on: on a busy machine, where the
    // driver's threads finish it late, the next moving picture would otherwise complete first and
    // take its place unseen.
    if (waitsForItsPaint()) {
        const bool beingFinished = pictureBeingFinished();
        doneCurrent();
        if (beingFinished) {
            scheduleNextTurn(driverPollInterval);
        } else {
            update(); // its paint asks for the next turn
        }
        return;
    }
    advance(Turn::betweenPaints);
    const bool finishing = shownImage_ == ShownImage::newPicture && pictureBeingFinished();
    doneCurrent();
    if (finishing) {
        scheduleNextTurn(driverPollInterval); // its paint once the driver's threads finished it
        return;
    }
    if (shownImage_ == ShownImage::newPicture) {
        update();
    }
}

} // namespace stratavue
