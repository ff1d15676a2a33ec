/*
 * Builds the document items of a window's menu bar and keeps them in step with the document shown.
 * Actions and submenus are registered in actions_ under their command, so refresh can set the
 * enabled states from one snapshot made by state(). Signals from the document, the settings and
 * the watched player objects lead to refresh, which first lets watchController move its
 * connections to the current objects. A triggered command checks the state again, then acts on the
 * controller, the view state or a service. The color mode and follow menus are filled each time
 * they open.
 */
#include "Stratavue/Documents/DocumentCommands.h"

#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Comparison/ComparisonRequest.h"
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Documents/DocumentsStrings.h"
#include "Stratavue/Documents/LayerEditRequest.h"
#include "Stratavue/Live/LiveFollowing.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/PrintJournal.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Player/DocumentViewState.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Timeline/SpeedMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

#include <cmath>

namespace stratavue {

namespace {

QString colorModeTitle(ColorMode mode)
{
    switch (mode) {
    case ColorMode::filament:
        return AppStrings::colorModeFilament();
    case ColorMode::movement:
        return AppStrings::colorModeMovement();
    case ColorMode::speed:
        return AppStrings::colorModeSpeed();
    case ColorMode::layer:
        return AppStrings::colorModeLayer();
    case ColorMode::risk:
        return AppStrings::colorModeRisk();
    case ColorMode::tool:
        return AppStrings::colorModeSpool();
    }
    // A value outside the enumerators falls back to the filament title, so the entry still has a
    // text.
    return AppStrings::colorModeFilament();
}

QString viewpointTitle(Viewpoint viewpoint)
{
    switch (viewpoint) {
    case Viewpoint::isometric:
        return AppStrings::viewIsometric();
    case Viewpoint::top:
        return AppStrings::viewTop();
    case Viewpoint::front:
        return AppStrings::viewFront();
    }
    return AppStrings::viewIsometric();
}

// Texts from outside (printer names) keep a literal "&" in a menu.
QString menuText(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

// The menu of the bar with this title, or none.
QMenu* menuTitled(QMenuBar* bar, const QString& title)
{
    for (QAction* action : bar->actions()) {
        // The text is compared exactly, including a "&" that marks a mnemonic, so a menu is found
        // only under the same string it was created with.
        if (action->menu() && action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// The ids of these speeds are stored in the menu items, and refresh finds the item to check by
// comparing them with the id of the player's speed.
const PlaybackSpeed speedChoices[] = {
    PlaybackSpeed::times(1),  PlaybackSpeed::times(2),  PlaybackSpeed::times(4),  PlaybackSpeed::times(8),
    PlaybackSpeed::times(16), PlaybackSpeed::times(32), PlaybackSpeed::times(64),
};
const PlaybackSpeed targetChoices[] = {
    PlaybackSpeed::lasting(Seconds{15.0}),
    PlaybackSpeed::lasting(Seconds{30.0}),
    PlaybackSpeed::lasting(Seconds{60.0}),
};

QString speedTitle(const PlaybackSpeed& speed)
{
    if (speed.kind == PlaybackSpeed::Kind::multiplier)
        return AppStrings::speedMultiplier(speed.multiplier);
    // Target durations are shown in whole seconds: the cast drops a fraction, so 30.0 gives 30 and
    // 30.9 would too, and a negative value is shown as 0.
    return AppStrings::durationSeconds(std::max<std::int64_t>(0, static_cast<std::int64_t>(speed.target.count())));
}

} // namespace

// The window is the QObject parent and so owns this object. The document may be null: the
// accessors then return null and the commands that need a player stay disabled.
DocumentCommands::DocumentCommands(QMainWindow& window, DocumentWindow* document, Services services)
    : QObject(&window), document_(document), services_(std::move(services)), window_(&window)
{
    buildFileItems(window);
    QMenuBar* bar = window.menuBar();
    // View, Analysis and Playback go before the Window menu.
    QAction* before = nullptr;
    // Without a Window menu, before stays null and insertMenu appends the three menus at the end
    // of the bar.
    if (QMenu* windows = menuTitled(bar, AppStrings::menuWindow()))
        before = windows->menuAction();
    view_ = new QMenu(AppStrings::menuView(), &window);
    analysis_ = new QMenu(AppStrings::menuAnalysis(), &window);
    playback_ = new QMenu(AppStrings::menuPlayback(), &window);
    for (QMenu* menu : {view_, analysis_, playback_})
        bar->insertMenu(before, menu);
    buildViewMenu();
    buildAnalysisMenu();
    buildPlaybackMenu();

    if (services_.settings) {
        connect(services_.settings, &StudioSettings::livePrintersChanged, this, &DocumentCommands::refresh);
        connect(services_.settings, &StudioSettings::gcodeTextSizeChanged, this, &DocumentCommands::refresh);
    }
    watchDocument();
    // Must come after the build steps: refresh uses action(...) for several commands without a
    // null test, along with the viewpoint group, so these have to exist by now.
    refresh();
}

DocumentCommands::~DocumentCommands() = default;

// Returns null for a command that was not registered. Once the constructor has run, each command
// has its entry, either an action from addCommand or the menu action of a submenu.
QAction* DocumentCommands::action(DocumentCommand command) const
{
    const auto found = actions_.find(command);
    return found == actions_.end() ? nullptr : found->second;
}

// This accessor and the three below ask the document on each call instead of keeping a pointer, so
// a handler reaches the player that is current when it runs, not the one present when the menu was
// built.
PlayerController* DocumentCommands::controller() const { return document_ ? document_->playerController() : nullptr; }

DocumentViewState* DocumentCommands::viewState() const { return document_ ? document_->viewState() : nullptr; }

LiveFollowing* DocumentCommands::liveFollowing() const { return document_ ? document_->liveFollowing() : nullptr; }

AnalysisViewModel* DocumentCommands::analysis() const { return document_ ? document_->analysis() : nullptr; }

// Creates an action, registers it under its command and names it with toString, so it can be found
// as a child object. The check made on triggering is what lets many run functions use controller()
// and viewState() without a null test: isEnabled refuses them when there is no controller. Layer
// edits do not depend on the controller, so their run function tests the request itself.
QAction* DocumentCommands::addCommand(QMenu* menu, DocumentCommand command, const QString& title,
                                      const QList<QKeySequence>& keys, std::function<void()> run)
{
    auto* action = new QAction(title, menu);
    action->setObjectName(QString::fromLatin1(toString(command)));
    action->setShortcuts(keys);
    menu->addAction(action);
    actions_[command] = action;
    // The state is read again when the command runs: a stale enabled state does nothing.
    connect(action, &QAction::triggered, this, [this, command, run = std::move(run)] {
        if (isEnabled(command, state()))
            run();
    });
    return action;
}

void DocumentCommands::buildFileItems(QMainWindow& window)
{
    // An existing File menu is extended; one is created only when the bar has none with that
    // title.
    QMenu* file = menuTitled(window.menuBar(), AppStrings::menuFile());
    if (!file)
        file = window.menuBar()->addMenu(AppStrings::menuFile());
    // After the opening group (Open, recent documents): the first separator.
    QAction* before = nullptr;
    for (QAction* action : file->actions()) {
        if (action->isSeparator()) {
            before = action;
            break;
        }
    }
    auto* items = new QMenu(&window); // holds the actions; they are shown in the File menu
    items->setObjectName(QStringLiteral("documentFileItems"));
    addCommand(items, DocumentCommand::exportMedia, AppStrings::exportAction(), {QKeySequence(Qt::CTRL | Qt::Key_E)},
               [this] { viewState()->setShowingExport(true); });
    addCommand(items, DocumentCommand::compare, AppStrings::compareAction(), {QKeySequence(Qt::CTRL | Qt::Key_D)},
               [this] { compareWithFile(); });
    addCommand(items, DocumentCommand::layerEdits, AppStrings::layerEditMenu(),
               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)}, [this] {
                   if (LayerEditRequest* request = document_ ? document_->layerEditRequest() : nullptr)
                       request->setPresented(true);
               });
    // With no separator in the menu, before is null and the new one goes to the end. Inserting
    // each item in front of the new separator keeps the order export, compare, layer edits.
    QAction* separator = file->insertSeparator(before);
    for (QAction* action : items->actions())
        file->insertAction(separator, action);
}

void DocumentCommands::buildViewMenu()
{
    addCommand(view_, DocumentCommand::gcodePane, AppStrings::showGcodePane(),
               {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G)},
               [this] { viewState()->setShowsGcodePane(!viewState()->showsGcodePane()); });
    addCommand(view_, DocumentCommand::inspector, AppStrings::showInspector(),
               {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I)},
               [this] { viewState()->setShowsInspector(!viewState()->showsInspector()); });
    view_->addSeparator();

    colorModes_ = view_->addMenu(AppStrings::colorModeLabel());
    colorModes_->setObjectName(QStringLiteral("colorModes"));
    // A submenu has no action from addCommand, so its menu action is registered instead; disabling
    // that in refresh makes the whole submenu unavailable.
    actions_[DocumentCommand::colorMode] = colorModes_->menuAction();
    // The modes on offer depend on the player, so the list is made anew each time the menu opens
    // rather than in refresh.
    connect(colorModes_, &QMenu::aboutToShow, this, &DocumentCommands::fillColorModes);

    viewpoints_ = view_->addMenu(AppStrings::viewpointLabel());
    actions_[DocumentCommand::viewpoint] = viewpoints_->menuAction();
    viewpointGroup_ = new QActionGroup(viewpoints_);
    for (Viewpoint viewpoint : allViewpoints) {
        QAction* choice = viewpoints_->addAction(viewpointTitle(viewpoint));
        choice->setCheckable(true);
        // The enumerator is stored as a number so that refresh can find the item for the current
        // viewpoint.
        choice->setData(static_cast<int>(viewpoint));
        viewpointGroup_->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, viewpoint] {
            if (DocumentViewState* view = viewState())
                view->setViewpoint(viewpoint);
        });
    }

    QAction* cut = addCommand(view_, DocumentCommand::sectionCut, AppStrings::cutEnable(), {}, [] {});
    cut->setCheckable(true);
    // A checkable command acts on toggled, which carries the new value. The triggered connection
    // made by addCommand is removed, as its run function is empty and only the registration is
    // wanted.
    disconnect(cut, &QAction::triggered, this, nullptr);
    connect(cut, &QAction::toggled, this, [this](bool on) {
        // Writing only on a difference stops a loop in which a change in the player would come
        // back through the check mark and be set again.
        if (PlayerController* player = controller(); player && player->isCutEnabled() != on)
            player->setCutEnabled(on);
    });
    view_->addSeparator();

    // The second shortcut serves layouts where plus is the shifted equals key: Ctrl and that key
    // zoom in without Shift.
    addCommand(view_, DocumentCommand::zoomIn, AppStrings::menuZoomIn(),
               {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
               [this] { viewState()->zoom(1); });
    addCommand(view_, DocumentCommand::zoomOut, AppStrings::menuZoomOut(), {QKeySequence(Qt::CTRL | Qt::Key_Minus)},
               [this] { viewState()->zoom(-1); });
    addCommand(view_, DocumentCommand::recenter, AppStrings::menuRecenter(), {QKeySequence(Qt::CTRL | Qt::Key_0)},
               [this] { viewState()->requestRecenter(); });
    view_->addSeparator();
    addCommand(
        view_, DocumentCommand::gcodeTextLarger, AppStrings::menuGcodeTextLarger(),
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Equal)},
        [this] { services_.settings->setGcodeTextSize(largerGcodeTextSize(services_.settings->gcodeTextSize())); });
    addCommand(view_, DocumentCommand::gcodeTextSmaller, AppStrings::menuGcodeTextSmaller(),
               {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Minus)}, [this] {
                   services_.settings->setGcodeTextSize(smallerGcodeTextSize(services_.settings->gcodeTextSize()));
               });
}

void DocumentCommands::buildAnalysisMenu()
{
    addCommand(analysis_, DocumentCommand::analyze, AppStrings::menuAnalyze(), {QKeySequence(Qt::CTRL | Qt::Key_R)},
               [this] {
                   // Analyze is enabled even when the document has no analysis model, so the null
                   // test is needed here; the command then does nothing.
                   if (AnalysisViewModel* model = analysis())
                       model->run();
               });
    addCommand(analysis_, DocumentCommand::exportReport, AppStrings::menuExportReport(), {},
               [this] { services_.exportReport(*controller(), *analysis()); });
    analysis_->addSeparator();
    addCommand(analysis_, DocumentCommand::postMortem, AppStrings::menuPostMortem(),
               {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P)}, [this] { viewState()->setShowingPostMortem(true); });
    addCommand(analysis_, DocumentCommand::logSuccess, AppStrings::menuLogSuccess(), {},
               [this] { logSuccessfulPrint(); });
}

void DocumentCommands::buildPlaybackMenu()
{
    QAction* play =
        addCommand(playback_, DocumentCommand::playPause, AppStrings::play(), {QKeySequence(Qt::Key_Space)}, [this] {
            // The playback model is changed first and applyPlayback is then called on the
            // controller. The two layer steps below keep the same pair of calls in the same order.
            controller()->playback().togglePlayback();
            controller()->applyPlayback();
        });
    // Space is live in the whole window, but a text field that takes the key keeps it.
    play->setShortcutContext(Qt::WindowShortcut);
    playback_->addSeparator();
    // Ctrl+Alt+arrows are taken by many Linux desktops for workspaces: the menu shows Alt+arrows,
    // which reach the application, and keeps Ctrl+Alt+arrows as a second binding.
    addCommand(playback_, DocumentCommand::previousLayer, AppStrings::previousLayer(),
               {QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Left)}, [this] {
                   controller()->playback().stepLayer(-1);
                   controller()->applyPlayback();
               });
    addCommand(playback_, DocumentCommand::nextLayer, AppStrings::nextLayer(),
               {QKeySequence(Qt::ALT | Qt::Key_Right), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Right)}, [this] {
                   controller()->playback().stepLayer(1);
                   controller()->applyPlayback();
               });
    addCommand(playback_, DocumentCommand::goToLayer, AppStrings::menuGoToLayer(), {QKeySequence(Qt::CTRL | Qt::Key_L)},
               [this] { viewState()->setShowingGoToLayer(true); });
    QAction* stop = addCommand(playback_, DocumentCommand::stopAtRisks, AppStrings::stopAtRisksLabel(), {}, [] {});
    stop->setCheckable(true);
    // Works like the section cut: toggled replaces triggered, and the player is written only when
    // its value differs from the check mark.
    disconnect(stop, &QAction::triggered, this, nullptr);
    connect(stop, &QAction::toggled, this, [this](bool on) {
        if (PlayerController* player = controller(); player && player->stopsAtRisks() != on)
            player->setStopsAtRisks(on);
    });
    playback_->addSeparator();

    speeds_ = playback_->addMenu(AppStrings::menuSpeed());
    speeds_->setObjectName(QStringLiteral("speeds"));
    actions_[DocumentCommand::speed] = speeds_->menuAction();
    speedGroup_ = new QActionGroup(speeds_);
    // Adds one checkable speed to the window's own exclusive group. These items serve until
    // adoptSpeedMenu replaces them with those of the document's shared speed menu.
    auto addSpeed = [this](const PlaybackSpeed& speed) {
        QAction* choice = speeds_->addAction(speedTitle(speed));
        choice->setCheckable(true);
        speedGroup_->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, speed] {
            if (PlayerController* player = controller())
                player->playback().setSpeed(speed);
        });
        // The id goes into the item's data because refresh compares ids, not titles, to find the
        // speed in use.
        choice->setData(speed.id());
    };
    for (const PlaybackSpeed& speed : speedChoices)
        addSpeed(speed);
    speeds_->addSection(AppStrings::targetDurationSection());
    for (const PlaybackSpeed& speed : targetChoices)
        addSpeed(speed);
    playback_->addSeparator();

    follow_ = playback_->addMenu(AppStrings::liveFollowAction());
    follow_->setObjectName(QStringLiteral("follow"));
    actions_[DocumentCommand::follow] = follow_->menuAction();
    connect(follow_, &QMenu::aboutToShow, this, &DocumentCommands::fillFollowMenu);
}

void DocumentCommands::fillColorModes()
{
    // Clearing deletes the actions the menu owns, so repeated openings do not pile up entries.
    // Without a player the menu then stays empty.
    colorModes_->clear();
    PlayerController* player = controller();
    if (!player)
        return;
    auto* group = new QActionGroup(colorModes_);
    for (ColorMode mode : player->availableColorModes()) {
        QAction* choice = colorModes_->addAction(colorModeTitle(mode));
        choice->setCheckable(true);
        choice->setChecked(mode == player->colorMode());
        group->addAction(choice);
        // The handler captures the mode but asks for the controller again, since the document's
        // player may have changed after the menu was filled.
        connect(choice, &QAction::triggered, this, [this, mode] {
            if (PlayerController* target = controller())
                target->setColorMode(mode);
        });
    }
}

void DocumentCommands::fillFollowMenu()
{
    follow_->clear();
    if (!services_.settings)
        return;
    for (const PrinterConnection& printer : services_.settings->livePrinters()) {
        // A printer without a name is listed under its host.
        const QString title = printer.name.isEmpty() ? printer.host : printer.name;
        QAction* item = follow_->addAction(menuText(title));
        // A printer whose settings give no base URL stays visible but cannot be chosen.
        item->setEnabled(printer.baseURL().has_value());
        // The printer is captured by value, because the loop's reference does not outlive this
        // method while the action can be triggered later.
        connect(item, &QAction::triggered, this, [this, printer] {
            if (LiveFollowing* following = liveFollowing())
                following->follow(printer);
        });
    }
}

// Starts from the defaults on each call, so whatever the document lacks counts as absent: without
// a player there is no G-code source, no open sheet and no stop layer. Both refresh and the check
// on triggering use it, so the look of an item and its effect follow the same rule.
DocumentCommandState DocumentCommands::state() const
{
    DocumentCommandState state;
    if (services_.settings) {
        state.gcodeTextSize = services_.settings->gcodeTextSize();
        state.hasLivePrinters = !services_.settings->livePrinters().empty();
    }
    state.canExportReport = static_cast<bool>(services_.exportReport);
    if (LayerEditRequest* request = document_ ? document_->layerEditRequest() : nullptr) {
        state.hasLayerEditRequest = true;
        state.isLayerEditPresented = request->isPresented();
    }
    if (PlayerController* player = controller()) {
        // A document that has a controller must also have a view state, which is read here without
        // a null test.
        const DocumentViewState* view = viewState();
        state.hasController = true;
        state.hasGcodeSource = view->hasGcodeSource();
        state.isShowingSheet = view->isShowingSheet();
        state.hasStopLayers = !player->playback().stopLayers().empty();
    }
    if (AnalysisViewModel* model = analysis()) {
        state.hasAnalysis = true;
        state.isAnalysisRunning = model->isRunning();
        state.hasReport = model->report().has_value();
    }
    return state;
}

void DocumentCommands::adoptSpeedMenu()
{
    // Runs on each refresh but changes the menu only when a shared speed menu appears or is
    // replaced. While there is none, the window's own items stay.
    SpeedMenu* shared = document_ ? document_->speedMenu() : nullptr;
    if (!shared || shared == adoptedSpeeds_)
        return;
    // One exclusive group for the menu and the transport bar: a choice in either shows in both.
    adoptedSpeeds_ = shared;
    // The old items must go before the shared ones are added, or the menu would list both. The
    // pointer to the deleted group is set to null, which tells refresh to leave the check marks to
    // the shared menu.
    speeds_->clear();
    delete speedGroup_;
    speedGroup_ = nullptr;
    shared->addItemsTo(speeds_);
}

void DocumentCommands::refresh()
{
    // The order matters: watchController moves the connections to the current objects first, so
    // their later changes lead back here, and adoptSpeedMenu may delete speedGroup_, so it has to
    // run before the speeds are checked at the end.
    watchController();
    adoptSpeedMenu();
    // One snapshot serves the whole loop, so the items are enabled from the same set of values.
    const DocumentCommandState now = state();
    for (const auto& [command, action] : actions_)
        action->setEnabled(isEnabled(command, now));
    PlayerController* player = controller();
    const DocumentViewState* view = viewState();
    action(DocumentCommand::gcodePane)
        ->setText(view && view->showsGcodePane() ? AppStrings::hideGcodePane() : AppStrings::showGcodePane());
    action(DocumentCommand::inspector)
        ->setText(view && view->showsInspector() ? AppStrings::hideInspector() : AppStrings::showInspector());
    action(DocumentCommand::playPause)
        ->setText(player && player->playback().isPlaying() ? AppStrings::pause() : AppStrings::play());
    {
        // setChecked emits toggled, whose handler writes to the player. Blocking the signal keeps
        // a value that is only being shown from being taken for a choice of the user. Without a
        // player the mark is cleared.
        const QSignalBlocker quiet(action(DocumentCommand::sectionCut));
        action(DocumentCommand::sectionCut)->setChecked(player && player->isCutEnabled());
    }
    {
        const QSignalBlocker quiet(action(DocumentCommand::stopAtRisks));
        action(DocumentCommand::stopAtRisks)->setChecked(player && player->stopsAtRisks());
    }
    const Viewpoint viewpoint = view ? view->viewpoint() : Viewpoint::isometric;
    // No blocker is needed for the viewpoints or the speeds: their handlers listen to triggered,
    // which setChecked does not emit.
    for (QAction* choice : viewpointGroup_->actions())
        choice->setChecked(choice->data().toInt() == static_cast<int>(viewpoint));
    // The group is null once a shared speed menu was adopted. Until then the item whose id equals
    // the player's speed is checked, or 1x when there is no player.
    if (speedGroup_) {
        const QString speed = player ? player->playback().speed().id() : PlaybackSpeed::times(1).id();
        for (QAction* choice : speedGroup_->actions())
            choice->setChecked(choice->data().toString() == speed);
    }
}

void DocumentCommands::watchDocument()
{
    if (!document_)
        return;
    // Connected once for the lifetime of this object. When the document announces other focused
    // values, refresh runs and watchController picks up the new objects.
    connect(document_, &DocumentWindow::focusedValuesChanged, this, &DocumentCommands::refresh);
}

void DocumentCommands::watchController()
{
    PlayerController* player = controller();
    AnalysisViewModel* model = analysis();
    LayerEditRequest* request = document_ ? document_->layerEditRequest() : nullptr;
    // refresh calls this each time, so nothing may happen while the three objects are the same;
    // otherwise each refresh would tear down and rebuild the connections.
    if (player == watchedController_ && model == watchedAnalysis_ && request == watchedRequest_)
        return;
    // All stored connections are dropped even if only one object changed. Keeping them would
    // connect the unchanged objects a second time, and refresh would run twice for one change.
    for (const QMetaObject::Connection& connection : std::as_const(controllerConnections_))
        disconnect(connection);
    controllerConnections_.clear();
    watchedController_ = player;
    watchedAnalysis_ = model;
    watchedRequest_ = request;
    // Accepts any source and signal: refresh takes no arguments, and Qt lets a slot ignore those a
    // signal carries. Each connection is stored so that the next change of objects can remove it.
    auto watch = [this](auto* source, auto signal) {
        controllerConnections_.append(connect(source, signal, this, &DocumentCommands::refresh));
    };
    if (DocumentViewState* view = viewState()) {
        watch(view, &DocumentViewState::showsGcodePaneChanged);
        watch(view, &DocumentViewState::showsInspectorChanged);
        watch(view, &DocumentViewState::hasGcodeSourceChanged);
        watch(view, &DocumentViewState::isShowingGoToLayerChanged);
        watch(view, &DocumentViewState::isShowingExportChanged);
        watch(view, &DocumentViewState::isShowingPostMortemChanged);
        watch(view, &DocumentViewState::viewpointChanged);
    }
    if (player) {
        watch(player, &PlayerController::sectionCutChanged);
        watch(player, &PlayerController::stopsAtRisksChanged);
        PlaybackViewModel* playback = &player->playback();
        watch(playback, &PlaybackViewModel::isPlayingChanged);
        watch(playback, &PlaybackViewModel::speedChanged);
        watch(playback, &PlaybackViewModel::stopLayersChanged);
        watch(playback, &PlaybackViewModel::stopsAtRisksChanged);
    }
    if (model) {
        watch(model, &AnalysisViewModel::isRunningChanged);
        watch(model, &AnalysisViewModel::reportChanged);
    }
    if (request)
        watch(request, &LayerEditRequest::isPresentedChanged);
}

void DocumentCommands::compareWithFile()
{
    PlayerController* player = controller();
    if (!player || !services_.chooseFile || !services_.openComparison)
        return;
    // The left side is the file of the current job. It is read before the chooser opens, so the
    // player is not used again after the dialog returns.
    const QUrl left = QUrl::fromLocalFile(QString::fromStdString(player->job().source.string()));
    const QString chosen = services_.chooseFile(window_);
    // An empty name means that nothing was chosen, and no comparison is opened.
    if (chosen.isEmpty())
        return;
    services_.openComparison(ComparisonRequest{left, QUrl::fromLocalFile(chosen)});
}

// Fills the entry from its arguments and a new random id; it touches neither the journal nor the
// document.
JournalEntry DocumentCommands::successEntry(const PrintJob& job, const PrintDuration& duration,
                                            const QString& printerName, QDateTime date)
{
    JournalEntry entry;
    entry.schemaVersion = 1;
    entry.id = QUuid::createUuid();
    entry.date = std::move(date);
    entry.fileName = QString::fromStdString(job.source.filename().string());
    entry.printerName = printerName;
    // A material that is not known is written as "?", not as the enumerator's name.
    entry.material = job.filament.material == FilamentInfo::Material::unknown
                         ? QStringLiteral("?")
                         : QString::fromLatin1(toString(job.filament.material));
    entry.grams = job.filamentMass();
    // The total duration is used when there is one, else the job's estimate. The fraction of a
    // second is cut off, not rounded: 3599.8 is stored as 3599.
    entry.durationSeconds = std::trunc(duration.total.value_or(job.estimatedDuration).count());
    entry.outcome = JournalEntry::Outcome::success;
    entry.note = QString();
    return entry;
}

void DocumentCommands::logSuccessfulPrint()
{
    PlayerController* player = controller();
    if (!player || !services_.journal)
        return;
    // The entry is appended before the journal is opened. Opening is optional: without that
    // service the print is still logged.
    services_.journal->append(successEntry(player->job(), player->printDuration(), player->printerName()));
    if (services_.openJournal)
        services_.openJournal();
}

} // namespace stratavue
