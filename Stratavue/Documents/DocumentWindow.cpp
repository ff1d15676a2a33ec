/*
 * Joins the loading of one document to its window. Construction builds the session, workspace and
 * sheets, connects their signals and only then starts the loads, reading the file on a worker
 * first if its bytes are not there yet. When the job arrives, the stored window state goes to the
 * session, whose controller and analysis signals then hand the new objects to the sheets and
 * create the toolbar. Closing or destroying the window goes through a single shutdown that keeps
 * the state before it stops the background work.
 */
#include "Stratavue/Documents/DocumentWindow.h"

#include "Stratavue/Model/BackgroundWork.h"

#include "GcodeAnalysis/MaterialProfile.h"
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Documents/DocumentSession.h"
#include "Stratavue/Documents/DocumentSheets.h"
#include "Stratavue/Documents/DocumentWorkspace.h"
#include "Stratavue/Documents/DocumentsStrings.h"
#include "Stratavue/Documents/LayerEditRequest.h"
#include "Stratavue/Documents/PlayerToolbar.h"
#include "Stratavue/Documents/WindowStateStore.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/DocumentSourceModel.h"
#include "Stratavue/Model/DocumentViewModel.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Timeline/PlayerChrome.h"

#include <QCloseEvent>
#include <QFileInfo>

#include <QGuiApplication>

namespace stratavue {

// The session initialiser reads environment_, the member, because the parameter has already been
// moved from; this relies on environment_ being declared before session_ in the class.
DocumentWindow::DocumentWindow(PrintJobDocument document, Environment environment, QWidget* parent)
    : QMainWindow(parent), document_(std::move(document)), environment_(std::move(environment)),
      session_(environment_.makeSession ? environment_.makeSession() : std::make_unique<DocumentSession>()),
      layerEdit_(std::make_unique<LayerEditRequest>())
{
    // Closing deletes the window, so it must be created on the heap and not be used by its creator
    // after an accepted close.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("document"));
    setWindowFilePath(document_.path);
    resize(defaultSize);

    // The settings pointer is dereferenced here without a test, so an environment must supply one;
    // the window-state store and the toolbar's store may be null.
    workspace_ = new DocumentWorkspace(*session_, *environment_.settings, this);
    workspace_->setSmallestSize(minimumContentSize);
    workspace_->setReducesMotion(environment_.reducesMotion);
    workspace_->setSlicing(environment_.store, document_.path, environment_.openPrintFile);
    setCentralWidget(workspace_);
    sheets_ = new DocumentSheets(*this, *layerEdit_, this);
    sheets_->setFileName(document_.displayName);
    sheets_->setFilePath(document_.path);
    sheets_->setOpenDocument(environment_.openPrintFile);
    sheets_->setBeforePresent([this] {
        if (workspace_)
            workspace_->makePendingScenePreview();
    });
    sheets_->setJournal(environment_.journal);
    sheets_->setSelectRisk([this](const Risk& risk) { session_->focus(risk); });

    connect(workspace_, &DocumentWorkspace::cancelRequested, this, &DocumentWindow::cancelLoading);
    connect(workspace_, &DocumentWorkspace::openAnotherRequested, this, [this] {
        if (environment_.openAnotherFile)
            environment_.openAnotherFile(this);
    });

    DocumentViewModel& model = session_->document();
    connect(&model, &DocumentViewModel::jobChanged, this, &DocumentWindow::jobChanged);
    connect(session_.get(), &DocumentSession::controllerChanged, this, &DocumentWindow::controllerChanged);
    connect(session_.get(), &DocumentSession::analysisChanged, this, &DocumentWindow::analysisChanged);
    DocumentSourceModel& source = session_->source();
    // Both signals share one handler because the text decides two things: what the layer-edit
    // sheet gets, and whether layerEditRequest() returns anything for the menus.
    auto textChanged = [this] {
        sheets_->setGcodeText(session_->source().text());
        emit focusedValuesChanged();
    };
    connect(&source, &DocumentSourceModel::textChanged, this, textChanged);
    connect(&source, &DocumentSourceModel::lineStoreChanged, this, textChanged);
    connect(environment_.settings, &StudioSettings::customProfileChanged, this, &DocumentWindow::refreshProfiles);
    // Leaving the active phase is the application going inactive, never a move of the focus
    // between its own windows.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            sceneBecameInactive();
    });

    refreshTitle();
    // Must exist before startLoads(), which uses it for an unread file. Loading starts last, so
    // the connections above are in place before any result can arrive.
    reading_ = std::make_unique<BackgroundWork>(this);
    startLoads();
}

DocumentWindow::~DocumentWindow()
{
    // Covers a window destroyed without a close event; after an accepted close this call does
    // nothing.
    shutDown();
    // The views read the session's objects: they go first.
    delete toolbar_;
    // Left to the base class, the child widgets would be deleted only after the members, and so
    // after session_, had been destroyed. takeCentralWidget() gives up the main window's
    // ownership, so the workspace is deleted explicitly.
    delete takeCentralWidget();
    delete sheets_;
}

PlayerController* DocumentWindow::playerController() const { return session_->controller(); }

DocumentViewState* DocumentWindow::viewState() const { return session_->viewState(); }

LiveFollowing* DocumentWindow::liveFollowing() const { return session_->liveFollowing(); }

AnalysisViewModel* DocumentWindow::analysis() const { return session_->analysis(); }

SpeedMenu* DocumentWindow::speedMenu() const
{
    PlayerChrome* chrome = workspace_ ? workspace_->playerChrome() : nullptr;
    return chrome ? chrome->speedMenu() : nullptr;
}

LayerEditRequest* DocumentWindow::layerEditRequest() const
{
    // Both conditions can change during the window's life, so callers ask again on
    // focusedValuesChanged instead of keeping the pointer.
    if (!session_->controller() || !session_->source().text())
        return nullptr;
    return layerEdit_.get();
}

void DocumentWindow::startLoads()
{
    // An unread document passes through here twice: the first call starts the reading, and its
    // success handler calls again with the bytes in place.
    if (!document_.isRead) {
        readBytes();
        return;
    }
    const std::filesystem::path url = document_.filePath();
    session_->document().load(document_.data, url);
    session_->source().load(document_.data, url);
}

void DocumentWindow::readBytes()
{
    // The file is read on a worker while the loading card shows; a failure shows its screen.
    const QString path = document_.path;
    // The worker captures a copy of the path and not the window, so it shares no window member
    // with the GUI thread.
    reading_->start<SharedBytes>([path](std::stop_token stop) { return PrintJobDocument::read(path, stop).data; },
                                 [this](SharedBytes&& bytes) {
                                     document_.data = std::move(bytes);
                                     // Set before startLoads() is called again; otherwise that
                                     // call would begin another read instead of the loads.
                                     document_.isRead = true;
                                     startLoads();
                                 },
                                 [this](WorkFailure&& failure) { readFailed(failure); });
}

void DocumentWindow::readFailed(const WorkFailure& failure)
{
    // Anything else than the file's own fault also ends the loading card on the failure screen.
    QString named = QFileInfo(document_.path).fileName();
    // Rethrowing sorts the failure by type: a DocumentError supplies its own text, while anything
    // else is logged and the screen names just the file.
    try {
        failure.rethrow();
    } catch (const DocumentError& error) {
        named = failureText(error);
    } catch (...) {
        BackgroundWork::logFailure(failure);
    }
    session_->document().setFailed(ParseError::unreadable(named.toStdString()));
}

void DocumentWindow::jobChanged()
{
    // The signal may come without a job, and then there is nothing to restore or build.
    const std::shared_ptr<const PrintJob>& job = session_->document().job();
    if (!job)
        return;
    // Without a store the defaults of WindowState apply, as for a window with nothing to restore.
    const WindowState stored =
        environment_.windowStates ? environment_.windowStates->load(document_.path) : WindowState{};
    workspace_->setInspectorTab(stored.inspectorTab);
    session_->jobArrived(job, *environment_.settings, stored, document_.displayName);
    refreshTitle();
}

void DocumentWindow::controllerChanged()
{
    // May be null when the player has gone; the sheets are told so too, and then drop their
    // connections to the old view state.
    PlayerController* controller = session_->controller();
    sheets_->setController(controller, session_->viewState());
    // This slot can run more than once for the same player, and the unique connection keeps the
    // title from being refreshed several times per change. It works because the target is a member
    // function; Qt cannot detect duplicate lambdas.
    if (controller)
        connect(controller, &PlayerController::kinematicsChanged, this, &DocumentWindow::refreshTitle,
                Qt::UniqueConnection);
    refreshTitle();
    // The toolbar is made once and binds to the player, view state and live following by
    // reference, so those two companions must already exist when the player is announced.
    if (controller && !toolbar_ && environment_.store) {
        toolbar_ = new PlayerToolbar(*controller, *session_->viewState(), *session_->liveFollowing(),
                                     *environment_.store, this);
        toolbar_->setObjectName(QStringLiteral("player"));
        addToolBar(Qt::TopToolBarArea, toolbar_);
    }
    emit focusedValuesChanged();
}

void DocumentWindow::analysisChanged()
{
    sheets_->setAnalysis(session_->analysis());
    emit focusedValuesChanged();
}

void DocumentWindow::refreshProfiles()
{
    // Before the analysis exists there is nothing to update.
    AnalysisViewModel* analysis = session_->analysis();
    if (!analysis)
        return;
    // The list is rebuilt whole, built-in profiles first and the custom one last, so an edited
    // custom profile replaces its earlier version instead of being added beside it.
    std::vector<MaterialProfile> profiles = MaterialProfile::builtIn();
    profiles.push_back(environment_.settings->customProfile());
    analysis->updateProfiles(std::move(profiles));
}

void DocumentWindow::refreshTitle()
{
    const std::shared_ptr<const PrintJob>& job = session_->document().job();
    if (!job) {
        setWindowTitle(document_.displayName);
        return;
    }
    // The player knows the duration to show once re-timed; before it exists a computed one is pending.
    const PlayerController* controller = session_->controller();
    // The addresses are compared because the session keeps its first player when a later job
    // arrives. If the player holds another job, its duration would not belong to this title, so
    // one is computed from the current job.
    const PrintDuration duration =
        controller && &controller->job() == job.get() ? controller->printDuration() : PrintDuration::of(*job, nullptr);
    // Qt has no window subtitle: it follows the name in the title.
    setWindowTitle(
        AppStrings::documentWindowTitle(document_.displayName, PlayerController::windowSubtitle(*job, duration)));
}

void DocumentWindow::saveSceneState()
{
    if (!environment_.windowStates)
        return;
    // No state means no player yet; returning here keeps the values stored earlier from being
    // overwritten with defaults.
    const std::optional<DocumentSession::SceneState> state = session_->sceneState();
    if (!state)
        return;
    // The stored record is loaded first and then changed, so fields not set here survive, such as
    // the inspector tab while there is no inspector.
    WindowState stored = environment_.windowStates->load(document_.path);
    stored.playbackPosition = state->position;
    stored.colorMode = state->colorMode;
    stored.gcodeVisible = state->showsGcodePane;
    if (workspace_ && workspace_->inspector())
        stored.inspectorTab = workspace_->inspectorTab();
    environment_.windowStates->save(document_.path, stored);
}

void DocumentWindow::cancelLoading()
{
    // Only a load in progress can be cancelled: a finished or failed document stays open.
    if (session_->document().phase().kind != DocumentViewModel::Phase::Kind::loading)
        return;
    // The load may still be reading bytes or already be working on them, so both stages are
    // cancelled before the window closes.
    reading_->cancel();
    session_->document().cancel();
    close();
}

void DocumentWindow::sceneBecameInactive()
{
    // Hide and state events can still arrive after shutdown, when the state has been kept and the
    // session stopped.
    if (shutDown_)
        return;
    // Playback stops before the state is taken, so the saved position is the one the replay rests
    // at.
    if (PlayerController* controller = session_->controller())
        controller->playback().setPlaying(false);
    saveSceneState();
}

void DocumentWindow::shutDown()
{
    if (shutDown_)
        return;
    // The state is read while the session is still running, before stop() ends its work. The flag
    // then turns later calls, from the destructor or a late event, into no-ops.
    saveSceneState();
    shutDown_ = true;
    reading_->cancel();
    session_->stop();
}

void DocumentWindow::closeEvent(QCloseEvent* event)
{
    // The base class handles the event first, and only an accepted close shuts down; after a
    // refused one the document keeps working.
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        shutDown();
}

void DocumentWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Maximising and restoring send the same event type, so the minimised test picks out the one
    // change that pauses the replay.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        sceneBecameInactive();
}

void DocumentWindow::hideEvent(QHideEvent* event)
{
    // Minimising may reach sceneBecameInactive() through changeEvent as well; the second call
    // merely pauses and saves again. A hide by the window system without minimising leaves the
    // replay running.
    QMainWindow::hideEvent(event);
    // A hide that the window system makes while minimising counts as inactive too.
    if (!event->spontaneous() || isMinimized())
        sceneBecameInactive();
}

} // namespace stratavue
