#include "Stratavue/Documents/DocumentWorkspace.h"

#include "GcodeRender/GL/SceneRenderer.h"
#include "Stratavue/Analysis/ReportSavedBanner.h"
#include "Stratavue/Documents/DocumentPhaseOverlay.h"
#include "Stratavue/Documents/DocumentSession.h"
#include "Stratavue/Documents/DocumentsStrings.h"
#include "Stratavue/Documents/GcodePane.h"
#include "Stratavue/Documents/GcodePaneFailure.h"
#include "Stratavue/Documents/LoadingView.h"
#include "Stratavue/Inspector/InspectorView.h"
#include "Stratavue/Journal/SpoolhavenLink.h"
#include "Stratavue/Live/LiveBanner.h"
#include "Stratavue/Live/LiveFollowing.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/BackgroundWork.h"
#include "Stratavue/Model/DocumentSourceModel.h"
#include "Stratavue/Model/DocumentViewModel.h"
#include "Stratavue/Model/PrintJobSceneAdapter.h"
#include "Stratavue/Player/DocumentViewState.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Scene/OpenGLDriverWarmUp.h"
#include "Stratavue/Scene/ScenePreview.h"
#include "Stratavue/Slicing/MeshModeBanner.h"
#include "Stratavue/Slicing/SlicerBridge.h"
#include "Stratavue/Timeline/PlayerChrome.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace stratavue {

DocumentWorkspace::DocumentWorkspace(DocumentSession& session, StudioSettings& settings, QWidget* parent)
    : QWidget(parent), session_(session), settings_(settings)
{
    setObjectName(QStringLiteral("documentWorkspace"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    layout->addWidget(splitter_, 1);

    // The scene area: the view and, over it, the phase overlay in the same grid cell.
    sceneArea_ = new QWidget(splitter_);
    sceneArea_->setObjectName(QStringLiteral("sceneArea"));
    sceneArea_->setMinimumWidth(minimumSceneWidth);
    auto* stack = new QGridLayout(sceneArea_);
    stack->setContentsMargins(0, 0, 0, 0);
    overlay_ = new DocumentPhaseOverlay(sceneArea_);
    stack->addWidget(overlay_, 0, 0);
    splitter_->addWidget(sceneArea_);
    splitter_->setStretchFactor(0, 1);

    connect(overlay_, &DocumentPhaseOverlay::cancelRequested, this, &DocumentWorkspace::cancelRequested);
    connect(overlay_, &DocumentPhaseOverlay::openAnotherRequested, this, &DocumentWorkspace::openAnotherRequested);

    DocumentViewModel& document = session_.document();
    connect(&document, &DocumentViewModel::phaseChanged, this, &DocumentWorkspace::phaseChanged);
    connect(&document, &DocumentViewModel::headerChanged, this, &DocumentWorkspace::loadingProgressChanged);
    connect(&document, &DocumentViewModel::readFractionChanged, this, &DocumentWorkspace::loadingProgressChanged);
    connect(&document, &DocumentViewModel::segmentCountChanged, this, &DocumentWorkspace::loadingProgressChanged);
    connect(&document, &DocumentViewModel::layerCountChanged, this, &DocumentWorkspace::loadingProgressChanged);
    connect(&document, &DocumentViewModel::jobChanged, this, &DocumentWorkspace::jobChanged);

    DocumentSourceModel& source = session_.source();
    connect(&source, &DocumentSourceModel::lineStoreChanged, this, &DocumentWorkspace::refreshPane);
    connect(&source, &DocumentSourceModel::isTextUnreadableChanged, this, &DocumentWorkspace::refreshPane);
    connect(&source, &DocumentSourceModel::layerStartsChanged, this, [this] {
        if (pane_)
            pane_->setLayerStarts(session_.source().layerStarts());
    });
    connect(&source, &DocumentSourceModel::isMeshSourceChanged, this, &DocumentWorkspace::refreshMeshBanner);
    connect(&source, &DocumentSourceModel::presentKindsChanged, this, [this] {
        if (preview_)
            preview_->setPresentKinds(session_.source().presentKinds());
    });

    connect(&session_, &DocumentSession::controllerChanged, this, &DocumentWorkspace::controllerChanged);
    connect(&session_, &DocumentSession::analysisChanged, this, &DocumentWorkspace::refreshInspector);
    connect(&session_, &DocumentSession::riskLineChosen, this, [this](std::int64_t line, int layer) {
        if (pane_ && pane_->isVisible())
            pane_->setCurrent(line, layer);
    });
    connect(&session_, &DocumentSession::recenterTokenChanged, this, [this] {
        if (preview_)
            preview_->setSessionRecenterToken(session_.recenterToken());
    });

    // The OpenGL driver loads while the print is read. Not before its header: setting up the
    // scene then loads libraries of its own on the GUI thread, which would wait for the driver's.
    connect(&document, &DocumentViewModel::headerChanged, this,
            [this] { QTimer::singleShot(0, this, &DocumentWorkspace::loadDriverAhead); });

    phaseChanged();
    loadingProgressChanged();
    jobChanged();
    controllerChanged();
}

DocumentWorkspace::~DocumentWorkspace()
{
    // Stops and joins a running layout; from now on the scene, which the session keeps, hands its
    // jobs to no one.
    layouts_.reset();
    if (slicer_)
        slicer_->cancel();
}

void DocumentWorkspace::setSlicing(QSettings* store, const QString& modelPath,
                                   std::function<void(const QString& path)> openPrintFile)
{
    slicerStore_ = store;
    modelPath_ = modelPath;
    openPrintFile_ = std::move(openPrintFile);
    refreshMeshBanner();
}

void DocumentWorkspace::refreshMeshBanner()
{
    // A model is previewed as plain slices: the banner offers the real slicers, above everything.
    if (meshBanner_ || !session_.source().isMeshSource() || !slicerStore_ || !openPrintFile_)
        return;
    slicer_ = std::make_unique<SlicerBridge>(*slicerStore_, SlicerBridge::Environment{});
    meshBanner_ = new MeshModeBanner(modelPath_, *slicer_, openPrintFile_, this);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, meshBanner_);
    refreshMeshBannerVisibility();
}

void DocumentWorkspace::refreshMeshBannerVisibility()
{
    // A model that failed to load has nothing to hand to a slicer: the failure screen stands alone.
    if (meshBanner_)
        meshBanner_->setVisible(session_.document().phase().kind != DocumentViewModel::Phase::Kind::failed);
}

void DocumentWorkspace::layOutInBackground()
{
    // A new colour mode, filter or cut is laid out on a worker while the view keeps drawing the
    // old layout of the layers its quick picture leaves out; the result is adopted here, on the GUI
    // thread, and drawn. A newer job replaces a running one, whose result the scene would refuse
    // anyway.
    auto* adapter = dynamic_cast<PrintJobSceneAdapter*>(&session_.document().scene());
    if (!adapter || layouts_)
        return;
    layouts_ = std::make_shared<BackgroundWork>(this);
    PrintJobScene& scene = adapter->scene();
    // The layers the view's quick picture draws are laid out at once, on the GUI thread, so that the
    // first picture after a change (a risk chosen, a colour mode) shows its colours: the renderer's
    // moving frames keep the sparsest levels within their triangle budget.
    if (session_.quickLayouts())
        scene.setQuickPicture(SceneRenderer::interactiveFrameLayers());
    // Called on the GUI thread from the scene's setters; the session keeps the scene longer than
    // this workspace lives.
    scene.setBackgroundLayouts([this, &scene, runner = std::weak_ptr<BackgroundWork>(layouts_)](SceneLayoutJob job) {
        const std::shared_ptr<BackgroundWork> layouts = runner.lock();
        if (!layouts)
            return;
        const std::uint64_t generation = job.generation();
        layouts->start<std::optional<SceneLayoutJob::Result>>(
            [job = std::move(job), run = session_.layoutRunner()](std::stop_token stop) { return run(job, stop); },
            [this, &scene](std::optional<SceneLayoutJob::Result>&& result) {
                if (!result || !scene.adoptLayouts(std::move(*result)))
                    return;
                if (layoutFailure_)
                    layoutFailure_->hide();
                if (preview_)
                    preview_->showSceneChanges();
            },
            [this, &scene, generation](WorkFailure&& failure) {
                BackgroundWork::logFailure(failure);
                // The view, which waited for the layout to draw its picture at rest, draws it now.
                if (scene.abandonLayouts(generation) && preview_)
                    preview_->update();
                layoutFailed();
            });
    });
}

void DocumentWorkspace::layoutFailed()
{
    // The scene keeps drawing its previous layout; the user learns why the change did not show.
    // The next layout that succeeds takes the notice away.
    if (!layoutFailure_) {
        layoutFailure_ = new QLabel(AppStrings::sceneLayoutFailed(), sceneArea_);
        layoutFailure_->setObjectName(QStringLiteral("sceneLayoutFailed"));
        layoutFailure_->setTextFormat(Qt::PlainText);
        layoutFailure_->setWordWrap(true);
        layoutFailure_->setContentsMargins(12, 8, 12, 8);
        layoutFailure_->setAutoFillBackground(true);
        layoutFailure_->setBackgroundRole(QPalette::Window);
        static_cast<QGridLayout*>(sceneArea_->layout())->addWidget(layoutFailure_, 0, 0, Qt::AlignTop);
    }
    layoutFailure_->show();
    layoutFailure_->raise();
}

void DocumentWorkspace::setReducesMotion(bool reduces)
{
    reducesMotion_ = reduces;
    if (chrome_)
        chrome_->setReducesMotion(reduces);
    if (inspector_)
        inspector_->setReducesMotion(reduces);
}

void DocumentWorkspace::refreshInspector()
{
    if (!controller_)
        return;
    if (!inspector_) {
        // The column of tabs is made on a turn of its own, not with the rest of the job's arrival.
        inspectorPending_ = true;
        postWidgetStep();
        return;
    }
    if (AnalysisViewModel* analysis = session_.analysis()) {
        inspector_->setAnalysis(
            *analysis, [this](const Risk& risk) { session_.focus(risk); }, &session_.source());
        inspector_->setReducesMotion(reducesMotion_);
    }
}

void DocumentWorkspace::makeInspector()
{
    PlayerController& controller = *controller_;
    inspector_ = new InspectorView(controller, inspectorTab_, splitter_);
    inspector_->setObjectName(QStringLiteral("inspector"));
    splitter_->addWidget(inspector_);
    splitter_->setStretchFactor(splitter_->indexOf(inspector_), 0);
    shareWidth();
    inspectorTab_ = inspector_->storedTab();
    connect(inspector_, &InspectorView::tabChanged, this, [this](const QString& tab) { inspectorTab_ = tab; });
    DocumentViewState* view = session_.viewState();
    connect(view, &DocumentViewState::showsInspectorChanged, inspector_,
            [this, view] { inspector_->setVisible(controller_ && view->showsInspector()); });
    inspector_->setVisible(view->showsInspector());
    const PrintJob& job = controller.job();
    inspector_->setCompanion(new SpoolhavenLink(job.filamentMass(), job.filament.material, controller.settings()));
    refreshInspector();
}

void DocumentWorkspace::phaseChanged()
{
    const DocumentViewModel::Phase& phase = session_.document().phase();
    switch (phase.kind) {
    case DocumentViewModel::Phase::Kind::loading:
        loadingProgressChanged();
        overlay_->showLoading();
        break;
    case DocumentViewModel::Phase::Kind::ready:
        overlay_->showNothing();
        break;
    case DocumentViewModel::Phase::Kind::failed:
        overlay_->showFailure(phase.error.value_or(ParseError::unreadable({})));
        break;
    }
    refreshMeshBannerVisibility();
    refreshScene();
}

void DocumentWorkspace::loadingProgressChanged()
{
    const DocumentViewModel& document = session_.document();
    LoadingView* loading = overlay_->loadingView();
    loading->setFraction(document.readFraction());
    loading->setCounts(document.segmentCount(), document.layerCount());
    loading->setHeader(document.header());
}

void DocumentWorkspace::jobChanged() { refreshScene(); }

namespace {

// Posted to make the next widget that waits, once the window has laid out the ones before it.
const QEvent::Type widgetStepEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

void DocumentWorkspace::refreshScene()
{
    const bool shown = showsScene();
    if (shown && !preview_ && ScenePreview::canDrawScene()) {
        // An OpenGL view draws a frame at every resize, there and then. Made now, it would draw
        // once for each size the window goes through while the player, its bar, the inspector
        // and the pane arrive with the job. Made after them, once the window has its layout, it
        // draws its first frame at its own size.
        previewPending_ = true;
        postWidgetStep();
    }
    if (preview_) {
        preview_->setVisible(shown);
        preview_->setEmptyReason(emptySceneReason());
        preview_->showSceneChanges();
    }
}

QString DocumentWorkspace::emptySceneReason() const
{
    const auto& job = session_.document().job();
    if (!job) {
        return {};
    }
    const auto nothing = std::ranges::find_if(job->warnings, &ParseWarning::depositsNothing);
    return nothing == job->warnings.end() ? QString() : AppStrings::message(*nothing);
}

void DocumentWorkspace::loadDriverAhead()
{
    if (driverWarmUp_)
        return;
    driverWarmUp_ = std::make_unique<OpenGLDriverWarmUp>(this);
    driverWarmUp_->start();
}

void DocumentWorkspace::postWidgetStep()
{
    // Posted below the layout requests of the widgets made so far.
    if (!widgetStepPosted_) {
        widgetStepPosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(widgetStepEvent), Qt::LowEventPriority);
    }
}

void DocumentWorkspace::customEvent(QEvent* event)
{
    if (event->type() != widgetStepEvent) {
        QWidget::customEvent(event);
        return;
    }
    widgetStepPosted_ = false;
    // Laid out by now. The widget is made on a later turn of the event loop: making one holds the
    // GUI thread a while, and input, timers and painting get their turn between two of them and
    // after the job's arrival. A zero timer rather than a queued call (what singleShot(0) is): queued
    // calls run back to back with the other posted events, in one pass of the event loop.
    if (widgetStepTimer_ == nullptr) {
        widgetStepTimer_ = new QTimer(this);
        widgetStepTimer_->setSingleShot(true);
        widgetStepTimer_->setInterval(0);
        connect(widgetStepTimer_, &QTimer::timeout, this, &DocumentWorkspace::makeNextWidget);
    }
    widgetStepTimer_->start();
}

void DocumentWorkspace::makeNextWidget()
{
    // The inspector first: the view made after it draws at the size it keeps.
    if (inspectorPending_) {
        inspectorPending_ = false;
        if (controller_ && !inspector_)
            makeInspector();
    } else if (previewPending_) {
        previewPending_ = false;
        if (!preview_ && showsScene()) {
            // Made on this turn and shown on the next: making its widgets and its first paint, which
            // makes its OpenGL context, each take a while.
            makeScenePreview();
            previewShowPending_ = true;
        } else {
            refreshScene();
        }
    } else if (previewShowPending_) {
        previewShowPending_ = false;
        refreshScene();
    }
    if (inspectorPending_ || previewPending_ || previewShowPending_)
        postWidgetStep();
}

void DocumentWorkspace::makePendingScenePreview()
{
    if (previewPending_ && !preview_ && showsScene()) {
        previewPending_ = false;
        makeScenePreview();
        previewShowPending_ = true;
    }
    if (std::exchange(previewShowPending_, false))
        refreshScene();
}

bool DocumentWorkspace::showsScene() const
{
    // The scene shows once there is a job, and never behind a failure.
    const DocumentViewModel& document = session_.document();
    return document.job() && document.phase().kind != DocumentViewModel::Phase::Kind::failed;
}

void DocumentWorkspace::makeScenePreview()
{
    preview_ = new ScenePreview(sceneArea_);
    preview_->setObjectName(QStringLiteral("scenePreview"));
    // Hidden until refreshScene() shows it, rather than by the layout on a queued call of its own.
    preview_->hide();
    auto* stack = static_cast<QGridLayout*>(sceneArea_->layout());
    stack->addWidget(preview_, 0, 0);
    // Its cell's size from the start: the first frame is drawn at the size it keeps.
    preview_->setGeometry(sceneArea_->rect());
    overlay_->raise();
    preview_->setScene(PrintJobSceneAdapter::drawnScene(session_.document().scene()));
    layOutInBackground();
    preview_->setPresentKinds(session_.source().presentKinds());
    preview_->setEmptyReason(emptySceneReason());
    preview_->setSessionRecenterToken(session_.recenterToken());
    preview_->setPlayer(controller_, session_.viewState());
    connect(preview_, &ScenePreview::doubleClicked, &session_, &DocumentSession::clearFocus);
}

void DocumentWorkspace::setSmallestSize(QSize size)
{
    smallestSize_ = size;
    updateGeometry();
}

QSize DocumentWorkspace::minimumSizeHint() const { return QWidget::minimumSizeHint().expandedTo(smallestSize_); }

void DocumentWorkspace::controllerChanged()
{
    PlayerController* controller = session_.controller();
    if (controller == controller_)
        return;
    controller_ = controller;
    if (preview_)
        preview_->setPlayer(controller, session_.viewState());
    if (!controller)
        return;
    connect(session_.viewState(), &DocumentViewState::showsGcodePaneChanged, this, &DocumentWorkspace::refreshPane);
    connect(session_.liveFollowing(), &LiveFollowing::liveSessionChanged, this, &DocumentWorkspace::refreshLiveBanner);
    PlaybackViewModel* playback = &controller->playback();
    // Every way the shown moment moves (ticks, the timeline, seeks, restored positions, and a
    // seek to another of several layers that start at the same time) reaches the scene and the
    // pane; the controller calls the scene only when the shown step changed.
    connect(playback, &PlaybackViewModel::progressChanged, this, &DocumentWorkspace::followPosition);
    refreshInspector();
    chrome_ = new PlayerChrome(*controller, this);
    chrome_->setReducesMotion(reducesMotion_);
    layout()->addWidget(chrome_);
    chrome_->show();
    refreshPane();
    refreshLiveBanner();
    followPosition();
}

void DocumentWorkspace::refreshLiveBanner()
{
    if (liveBanner_) {
        // Later: the stop button that asked for this may still be in its click handler.
        liveBanner_->hide();
        liveBanner_->deleteLater();
        liveBanner_ = nullptr;
    }
    LiveFollowing* following = controller_ ? session_.liveFollowing() : nullptr;
    LiveSession* live = following ? following->liveSession() : nullptr;
    if (!live)
        return;
    QPointer<LiveFollowing> stopper = following;
    liveBanner_ = new LiveBanner(
        *live,
        [stopper] {
            if (stopper)
                stopper->stopFollowing();
        },
        this);
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->insertWidget(column->indexOf(splitter_), liveBanner_);
    liveBanner_->show();
}

void DocumentWorkspace::showReportSaved(const std::filesystem::path& file)
{
    if (reportSaved_) {
        reportSaved_->hide();
        reportSaved_->deleteLater();
    }
    reportSaved_ = new ReportSavedBanner(file, this);
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->insertWidget(column->indexOf(splitter_), reportSaved_);
    reportSaved_->show();
}

void DocumentWorkspace::refreshPane()
{
    refreshPaneFailure();
    GcodeLineStore* store = session_.source().lineStore();
    const DocumentViewState* view = controller_ ? session_.viewState() : nullptr;
    const bool shown = view && view->showsGcodePane() && store;
    if (shown && !pane_) {
        pane_ = new GcodePane(*store, settings_, {}, splitter_);
        pane_->setLayerStarts(session_.source().layerStarts());
        splitter_->insertWidget(0, pane_);
        splitter_->setStretchFactor(0, 0);
        splitter_->setStretchFactor(1, 1);
        shareWidth();
        followPosition();
    }
    if (pane_) {
        pane_->setVisible(shown);
        if (shown)
            followPosition();
    }
}

void DocumentWorkspace::refreshPaneFailure()
{
    const DocumentViewState* view = controller_ ? session_.viewState() : nullptr;
    const bool shown = view && view->showsGcodePane() && session_.source().isTextUnreadable();
    if (shown && !paneFailure_) {
        paneFailure_ = new GcodePaneFailure(splitter_);
        splitter_->insertWidget(0, paneFailure_);
        splitter_->setStretchFactor(0, 0);
        splitter_->setStretchFactor(1, 1);
        shareWidth();
    }
    if (paneFailure_)
        paneFailure_->setVisible(shown);
}

void DocumentWorkspace::shareWidth()
{
    // The side columns open at their ideal widths and the scene takes the rest. Every pane gets
    // its size: one left out would fall to its minimum.
    const int total = splitter_->width() > 0 && splitter_->isVisible() ? splitter_->width() : width();
    QList<int> sizes;
    int sides = 0;
    int sceneSlot = -1;
    for (int i = 0; i < splitter_->count(); ++i) {
        QWidget* pane = splitter_->widget(i);
        if (pane == sceneArea_) {
            sceneSlot = i;
            sizes.push_back(0);
            continue;
        }
        const int ideal = std::max(pane->minimumWidth(), pane->sizeHint().width());
        sizes.push_back(ideal);
        sides += ideal;
    }
    if (sceneSlot >= 0)
        sizes[sceneSlot] = std::max(minimumSceneWidth, total - sides);
    splitter_->setSizes(sizes);
}

void DocumentWorkspace::followPosition()
{
    if (!controller_)
        return;
    controller_->applyPlayback();
    if (pane_ && pane_->isVisible())
        pane_->setCurrent(controller_->currentSourceLine(), controller_->playback().currentLayer());
}

} // namespace stratavue
