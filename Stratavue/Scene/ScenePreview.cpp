#include "Stratavue/Scene/ScenePreview.h"

#include "GcodeRender/PrintJobScene.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Scene/ColorLegendCard.h"
#include "Stratavue/Scene/SceneEmptyNote.h"
#include "Stratavue/Scene/SceneGestures.h"
#include "Stratavue/Scene/SceneNavigationHint.h"
#include "Stratavue/Scene/SceneStrings.h"
#include "Stratavue/Scene/SectionCutControls.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <glm/trigonometric.hpp>

#include <algorithm>
#include <utility>

namespace stratavue {

ScenePreview::ScenePreview(QWidget* parent)
    : SceneViewWidget(parent), gestures_(new SceneGestures(*this)), bubble_(new SceneHoverBubble(this)),
      legend_(new ColorLegendCard(this)), hint_(new SceneNavigationHint(this)), emptyNote_(new SceneEmptyNote(this))
{
    emptyNote_->hide();
    setAccessibleName(AppStrings::sceneAccessibilityLabel());
    setAccessibleDescription(AppStrings::sceneNavigationHint());
    setFocusPolicy(Qt::ClickFocus);
    legend_->hide();
    SceneGestures::Handlers handlers;
    handlers.onOrbit = [this](glm::vec2 delta) { orbit(delta); };
    handlers.onPan = [this](glm::vec2 delta) { pan(delta); };
    handlers.onZoom = [this](float steps) { zoom(steps); };
    handlers.onRecenter = [this] {
        applyViewpoint();
        emit doubleClicked();
    };
    handlers.onHover = [this](std::optional<QPointF> point, QSizeF size) { updateHover(point, size); };
    gestures_->setHandlers(std::move(handlers));
    applyViewpoint();
}

ScenePreview::~ScenePreview() = default;

bool ScenePreview::canDrawScene()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void ScenePreview::setPlayer(PlayerController* controller, DocumentViewState* view)
{
    if (controller == nullptr || view == nullptr) {
        controller = nullptr;
        view = nullptr;
    }
    if (controller != nullptr && controller == player_ && view == view_ && playerBinding_ != nullptr) {
        return;
    }
    if (playerBinding_ != nullptr) {
        // Later: this may run from one of the binding's own connections (the player going away).
        playerBinding_->deleteLater();
        playerBinding_ = nullptr;
    }
    delete cutControls_;
    cutControls_ = nullptr;
    player_ = controller;
    view_ = view;
    if (controller == nullptr) {
        setViewpoint(Viewpoint::isometric);
        setZoomRequest({});
        setRecenterToken(sessionRecenterToken_);
        setLegend(std::nullopt);
        setHoverPlayback(nullptr);
        return;
    }
    playerBinding_ = new QObject(this);
    cutControls_ = new SectionCutControls(*controller, this);
    for (auto signal : {&DocumentViewState::viewpointChanged, &DocumentViewState::zoomRequestChanged,
                        &DocumentViewState::recenterRequestsChanged}) {
        connect(view, signal, playerBinding_, [this] { followPlayer(); });
    }
    connect(controller, &PlayerController::sectionCutChanged, playerBinding_, [this] { followPlayer(); });
    for (auto signal :
         {&PlayerController::colorModeChanged, &PlayerController::studioChanged, &PlayerController::filterChanged}) {
        connect(controller, signal, playerBinding_, [this] { refreshLegend(); });
    }
    connect(controller, &PlayerController::sceneChanged, playerBinding_, [this] { showSceneChanges(); });
    // A layer step is a move of the view: its first frame is a quick one, so that the slider, the
    // readouts and the G-code pane it moves are not held behind a full frame.
    connect(controller, &PlayerController::appliedProgressChanged, playerBinding_, [this] {
        noteMovement();
        stepPending_ = true;
    });
    // The bar writes through the controller and the camera reads the view state: both go with either.
    connect(controller, &QObject::destroyed, playerBinding_, [this] { setPlayer(nullptr, nullptr); });
    connect(view, &QObject::destroyed, playerBinding_, [this] { setPlayer(nullptr, nullptr); });
    connect(&controller->playback(), &PlaybackViewModel::isPlayingChanged, playerBinding_,
            [this] { refreshInteractive(); });
    setHoverPlayback(&controller->playback());
    refreshLegend();
    followPlayer();
    refreshInteractive();
}

void ScenePreview::setPresentKinds(std::vector<SegmentKind> kinds)
{
    presentKinds_ = std::move(kinds);
    refreshLegend();
}

void ScenePreview::setSessionRecenterToken(std::int64_t token)
{
    sessionRecenterToken_ = token;
    setRecenterToken(token + (view_ != nullptr ? view_->recenterRequests() : 0));
}

void ScenePreview::followPlayer()
{
    if (player_ == nullptr || view_ == nullptr) {
        return;
    }
    setViewpoint(view_->viewpoint());
    setZoomRequest(view_->zoomRequest());
    setRecenterToken(sessionRecenterToken_ + view_->recenterRequests());
    cutControls_->setVisible(player_->isCutEnabled());
    layOutOverlays();
}

void ScenePreview::refreshLegend()
{
    if (player_ == nullptr || scene_ == nullptr) {
        setLegend(std::nullopt);
        return;
    }
    setLegend(ColorLegend::make(*player_, *scene_, presentKinds_));
}

void ScenePreview::setScene(std::shared_ptr<const PrintJobScene> scene)
{
    scene_ = std::move(scene);
    // Showing the scene asks for its frame.
    requestedVersion_ = scene_ != nullptr ? std::optional<std::uint64_t>(scene_->versions().any) : std::nullopt;
    setPrintJobScene(scene_);
    refreshLegend();
    updateHover(std::nullopt, QSizeF(size()));
    applyViewpoint();
}

void ScenePreview::setRecenterToken(std::int64_t token)
{
    if (token == recenterToken_) {
        return;
    }
    recenterToken_ = token;
    applyViewpoint();
}

void ScenePreview::setViewpoint(Viewpoint viewpoint)
{
    if (viewpoint == viewpoint_) {
        return;
    }
    viewpoint_ = viewpoint;
    applyViewpoint();
}

void ScenePreview::setZoomRequest(const DocumentViewState::ZoomRequest& request)
{
    if (request == zoomRequest_) {
        return;
    }
    zoomRequest_ = request;
    zoom(request.steps);
}

void ScenePreview::setLegend(const std::optional<ColorLegend>& legend)
{
    if (legend) {
        legend_->setLegend(*legend);
        legend_->show();
    } else {
        legend_->hide();
    }
    layOutOverlays();
}

void ScenePreview::setHoverPlayback(PlaybackViewModel* playback)
{
    hoverPlayback_ = playback;
    if (playback == nullptr) {
        updateHover(std::nullopt, QSizeF(size()));
    }
}

float ScenePreview::framingDistance() const
{
    if (scene_ == nullptr)
        return 1.0f;
    // The distance that frames the print for this viewpoint and the view's shape: a narrow view
    // stands farther back from a wide print.
    const float aspect = width() > 0 && height() > 0 ? float(width()) / float(height()) : 1.0f;
    return scene_->framingDistance(SceneNavigator::direction(viewpoint_),
                                   glm::radians(SceneCamera::verticalFieldOfViewDegrees), aspect);
}

void ScenePreview::applyViewpoint()
{
    navigator_.applyViewpoint(viewpoint_, framingDistance());
    framed_ = true;
    applyCamera();
}

void ScenePreview::applyCamera()
{
    // The orbit centre is read again at every placement: the camera follows a moved print only then.
    navigator_.place(scene_ != nullptr ? scene_->cameraTargetPosition() : glm::vec3(0.0f));
    setCamera(navigator_.camera());
    noteMovement();
}

void ScenePreview::showSceneChanges()
{
    const bool afterStep = std::exchange(stepPending_, false);
    // The player reports every call into the scene, also those that change nothing drawn (risks
    // found while another colour mode shows, an equal write): an unchanged scene keeps its picture.
    const std::optional<std::uint64_t> version =
        scene_ != nullptr ? std::optional<std::uint64_t>(scene_->versions().any) : std::nullopt;
    if (requestedVersion_.has_value() && version == *requestedVersion_) {
        return;
    }
    requestedVersion_ = version;
    if (afterStep) {
        updateAfterWindowRepaint();
    } else {
        update();
    }
}

void ScenePreview::updateAfterWindowRepaint()
{
    // The window repaints its widgets on a low-priority posted event, after the normal-priority
    // ones. The first hop runs before that repaint, the second, posted meanwhile, after it: what a
    // layer step moved elsewhere in the window (slider, readouts, G-code pane) reaches the screen
    // without waiting for this view's frame, which the following repaint draws.
    if (updateHopsPending_ > 0) {
        return;
    }
    updateHopsPending_ = 2;
    QMetaObject::invokeMethod(this, &ScenePreview::hopToUpdate, Qt::QueuedConnection);
}

void ScenePreview::hopToUpdate()
{
    if (--updateHopsPending_ > 0) {
        QMetaObject::invokeMethod(this, &ScenePreview::hopToUpdate, Qt::QueuedConnection);
        return;
    }
    update();
}

void ScenePreview::noteMovement()
{
    if (restTimer_ == nullptr) {
        restTimer_ = new QTimer(this);
        restTimer_->setSingleShot(true);
        restTimer_->setInterval(restDelay);
        connect(restTimer_, &QTimer::timeout, this, &ScenePreview::restIfQuickFrameShown);
    }
    framesAtMovement_ = framesShown();
    quietChecks_ = 0;
    restTimer_->start();
    refreshInteractive();
}

void ScenePreview::restIfQuickFrameShown()
{
    // The view rests only once a quick frame of its last move has been shown: a window busy for
    // longer than the delay (a scene arriving, a layout settling) still gets its quick frame first
    // rather than waiting for a full one. A view that draws nothing (hidden, no OpenGL) gives up
    // waiting after a few seconds.
    const bool quickFrameShown = framesShown() != framesAtMovement_;
    if (!quickFrameShown && isVisible() && ++quietChecks_ < maxRestChecks) {
        restTimer_->start();
        return;
    }
    refreshInteractive();
}

void ScenePreview::refreshInteractive()
{
    const bool moving = restTimer_ != nullptr && restTimer_->isActive();
    const bool playing = player_ != nullptr && player_->playback().isPlaying();
    setInteractive(interacting_ || moving || playing);
}

void ScenePreview::orbit(glm::vec2 delta)
{
    framed_ = false;
    navigator_.orbit(delta);
    applyCamera();
}

void ScenePreview::pan(glm::vec2 delta)
{
    framed_ = false;
    navigator_.pan(delta);
    applyCamera();
}

void ScenePreview::zoom(float steps)
{
    const float before = navigator_.rig().distance;
    navigator_.zoom(steps, framingDistance());
    if (navigator_.rig().distance != before)
        framed_ = false;
    applyCamera();
}

void ScenePreview::updateHover(std::optional<QPointF> point, QSizeF size)
{
    bubble_->setContent(point ? hoverContent(*point, size) : std::nullopt);
}

std::optional<SceneHoverBubble::Content> ScenePreview::hoverContent(QPointF point, QSizeF size) const
{
    if (hoverPlayback_ == nullptr || scene_ == nullptr) {
        return std::nullopt;
    }
    const std::optional<double> z = hoverPlayback_->currentLayerZ();
    if (!z) {
        return std::nullopt;
    }
    const std::optional<BoundingBox> box = scene_->worldBounds(static_cast<float>(*z));
    if (!box) {
        return std::nullopt;
    }
    const glm::vec2 viewSize(static_cast<float>(size.width()), static_cast<float>(size.height()));
    const std::optional<SceneNavigator::Ray> ray =
        navigator_.pickRay(glm::vec2(static_cast<float>(point.x()), static_cast<float>(point.y())), viewSize);
    if (!ray) {
        return std::nullopt;
    }
    const std::optional<glm::vec3> hit = SceneNavigator::entryPoint(*ray, *box);
    if (!hit) {
        return std::nullopt;
    }
    const glm::vec3 printPoint = scene_->printPosition(*hit);
    const QString text = hoverPlayback_->hoverLabel(static_cast<double>(printPoint.z));
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const float x = SceneNavigator::bubbleCentreX(static_cast<float>(point.x()), viewSize.x);
    return SceneHoverBubble::Content{text, QPointF(x, point.y())};
}

void ScenePreview::setInteracting(bool interacting)
{
    if (interacting == interacting_) {
        return;
    }
    interacting_ = interacting;
    refreshInteractive();
    emit interactingChanged(interacting);
}

void ScenePreview::mousePressEvent(QMouseEvent* event)
{
    setInteracting(true);
    event->accept();
}

void ScenePreview::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::NoButton) {
        setInteracting(false);
    }
    event->accept();
}

void ScenePreview::keyPressEvent(QKeyEvent* event)
{
    // Plain arrows step the followed player's layers, as a viewer's user tries them first; the
    // view has no arrow keys of its own, and modified arrows are left to the menus.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (player_ == nullptr || modifiers != Qt::NoModifier || (key != Qt::Key_Left && key != Qt::Key_Right))
        return SceneViewWidget::keyPressEvent(event);
    player_->playback().stepLayer(key == Qt::Key_Right ? 1 : -1);
    player_->applyPlayback();
    event->accept();
}

std::uint64_t ScenePreview::framesShown() const { return framesDrawn() - framesDrawnInResizes_; }

void ScenePreview::resizeEvent(QResizeEvent* event)
{
    // A new size draws at once: quickly, as the window may still be laying itself out. That
    // frame is drawn there and then, not put on the screen; the window's next repaint draws and
    // shows another.
    noteMovement();
    if (framed_) {
        // A view the user has not moved keeps the print framed in its new shape.
        navigator_.applyViewpoint(viewpoint_, framingDistance());
        navigator_.place(scene_ != nullptr ? scene_->cameraTargetPosition() : glm::vec3(0.0f));
        setCamera(navigator_.camera());
    }
    const std::uint64_t before = framesDrawn();
    SceneViewWidget::resizeEvent(event);
    framesDrawnInResizes_ += framesDrawn() - before;
    layOutOverlays();
}

void ScenePreview::changeEvent(QEvent* event)
{
    SceneViewWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LocaleChange) {
        layOutOverlays();
    }
}

void ScenePreview::setEmptyReason(const QString& reason)
{
    emptyNote_->setText(reason);
    emptyNote_->setVisible(!reason.isEmpty());
    layOutOverlays();
}

void ScenePreview::layOutOverlays()
{
    int legendWidth = 0;
    if (legend_->isVisibleTo(this)) {
        const QSize card = legend_->sizeHint();
        legend_->setGeometry(width() - overlayMargin - card.width(), height() - overlayMargin - card.height(),
                             card.width(), card.height());
        legendWidth = card.width() + overlayMargin;
    }
    // The hint gives way to the legend: it wraps rather than run under the card.
    hint_->fitWidth(std::max(width() - 2 * overlayMargin - legendWidth, 40));
    hint_->move(overlayMargin, height() - overlayMargin - hint_->height());
    if (cutControls_ != nullptr && cutControls_->isVisibleTo(this)) {
        const QSize bar = cutControls_->sizeHint();
        cutControls_->setGeometry((width() - bar.width()) / 2, overlayMargin, bar.width(), bar.height());
        cutControls_->raise();
    }
    if (emptyNote_->isVisibleTo(this)) {
        emptyNote_->fitWidth(std::max(width() - 2 * overlayMargin, 40));
        emptyNote_->move((width() - emptyNote_->width()) / 2, (height() - emptyNote_->height()) / 2);
        emptyNote_->raise();
    }
    bubble_->setGeometry(rect());
    hint_->raise();
    legend_->raise();
    bubble_->raise();
}

} // namespace stratavue
