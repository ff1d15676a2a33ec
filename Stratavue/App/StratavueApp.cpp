/*
 * Holds the application together: it sets up the settings store, the key store and the document
 * controller, opens the files of a launch or of a later request, and makes the other windows when
 * they are first asked for. Windows share one settings object, one journal and one set of menu
 * actions, so a change made through one window reaches the others. Construction repairs the
 * settings file before anything writes to it; launch() comes after that, and handle() serves later
 * requests. Documents open through the controller, which calls back here to build their windows.
 */
#include "Stratavue/App/StratavueApp.h"
#include "Stratavue/Components/ScreenPlacement.h"
#include "Stratavue/Welcome/DocumentActions.h"

#include "GcodeLive/LiveNetworkSession.h"
#include "Stratavue/Analysis/RiskReportCommand.h"

#include "Stratavue/About/AboutWindow.h"
#include "Stratavue/App/StratavueAppStrings.h"
#include "Stratavue/App/UserSettingsStore.h"
#include "Stratavue/Comparison/ComparisonWindow.h"
#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Desktop/DesktopMotion.h"
#include "Stratavue/Desktop/FileDialogs.h"
#include "Stratavue/Documents/DocumentCommands.h"
#include "Stratavue/Documents/DocumentController.h"
#include "Stratavue/Documents/DocumentSession.h"
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Documents/DocumentWorkspace.h"
#include "Stratavue/Documents/WindowStateStore.h"
#include "Stratavue/Journal/JournalWindow.h"
#include "Stratavue/Live/PrinterLiveSession.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/DocumentViewModel.h"
#include "Stratavue/Model/PrintJournal.h"
#include "Stratavue/Model/SecretServiceKeyStore.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Settings/SettingsWindow.h"
#include "Stratavue/Welcome/WelcomeWindow.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include <memory>

namespace stratavue {

namespace {

// Shows a window and asks for both the top of the stack and the focus. Qt sets
// WA_WState_ExplicitShowHide once a window has been shown or hidden by a call, so the placement is
// done before the first showing alone: a window that was hidden and comes back keeps the place the
// user gave it.
void front(QWidget* window)
{
    if (!window->isVisible() && !window->testAttribute(Qt::WA_WState_ExplicitShowHide))
        placeWithinScreen(window);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

StratavueApp::StratavueApp(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment))
{
    // A store given by the environment is borrowed and must outlive this object; otherwise one is
    // opened and owned here. In both cases the rest of the class goes through store_.
    if (environment_.store) {
        store_ = environment_.store;
    } else {
        UserSettingsStore opened = UserSettingsStore::open(QStringLiteral("orvalent"), QStringLiteral("Stratavue"));
        sessionSettingsFolder_ = std::move(opened.sessionFolder);
        ownStore_ = std::move(opened.store);
        store_ = ownStore_.get();
        // Recording this outcome now also skips the rescue below, which runs while the outcome is
        // still clean.
        if (!opened.notAFile.isEmpty()) {
            settingsRescue_.outcome = SettingsFileRescue::Outcome::notAFile;
            settingsRescue_.leftPath = opened.notAFile;
        }
    }
    // Before anything writes to the store: Qt would keep only what it could read.
    if (settingsRescue_.outcome == SettingsFileRescue::Outcome::clean)
        settingsRescue_ = SettingsFileRescue::rescue(*store_);
    // The same arrangement as for the store: borrowed when given, else owned here, and reached
    // through keys_ either way.
    if (environment_.keys) {
        keys_ = environment_.keys;
    } else {
        ownKeys_ = std::make_unique<SecretServiceKeyStore>();
        keys_ = ownKeys_.get();
    }
    if (!environment_.opener)
        environment_.opener = desktopLinkOpener();
    // The icon resources must be registered before the ":/stratavue/…" path below can be found.
    registerIconResources();
    // An icon set before this object was made is kept.
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/stratavue/icons/stratavue.svg")));

    // The controller keeps this callback and builds document windows through it, so it needs
    // store_ and keys_ to be settled first. The settings and the journal may still be missing:
    // makeDocumentWindow() creates them when it needs them.
    documents_ = std::make_unique<DocumentController>(
        *store_, [this](const PrintJobDocument& document) { return makeDocumentWindow(document); });
    createActions();
    // Last: the desktop may answer within start() (a kdeglobals file is read at once), and its
    // answer reaches the document list and the windows, which all exist by now.
    askDesktopMotion();
}

StratavueApp::~StratavueApp()
{
    // Windows read the settings and the journal: they go first.
    documents_.reset();
    for (const QPointer<ComparisonWindow>& window : std::as_const(comparisons_))
        delete window.data();
    // Deleted in the destructor's body, while the settings and the journal, which are members,
    // still exist. A window that was not opened gives a null pointer, which delete ignores.
    delete welcome_.data();
    delete journalWindow_.data();
    delete about_.data();
    delete settingsWindow_.data();
}

void StratavueApp::askDesktopMotion()
{
    // A value given by the environment, true or false, settles the matter and the desktop is not
    // asked.
    if (environment_.reducesMotion)
        return;
    motion_ = new DesktopMotion(DesktopMotion::Sources::fromEnvironment(), this);
    // Connected before start(), which may answer before it returns; connected afterwards, that
    // first answer would be lost.
    connect(motion_, &DesktopMotion::answered, this, &StratavueApp::applyReducesMotion);
    motion_->start();
}

// Takes the desktop's answer, the first one or a later change, and passes it to the windows that
// are open.
void StratavueApp::applyReducesMotion(bool reduces)
{
    // While no answer is known the optional is empty and equals neither true nor false, so a first
    // answer of false still goes through and is stored.
    if (environment_.reducesMotion == reduces)
        return;
    // Stored before the windows are told, so that windows made later start with the same value.
    environment_.reducesMotion = reduces;
    if (!documents_)
        return; // going away: no window is left to tell
    for (DocumentWindow* window : documents_->documentWindows())
        window->workspace()->setReducesMotion(reduces);
    if (welcome_)
        welcome_->setReducesMotion(reduces);
}

// Made on the first call, after the constructor has rescued the store's file. Later calls return
// the same object, which lets a change signalled by one window be heard by the others and by
// launch().
StudioSettings& StratavueApp::settings()
{
    if (!settings_)
        settings_ = std::make_unique<StudioSettings>(*store_, *keys_);
    return *settings_;
}

// Made on the first call, like the settings, from the path in the environment.
PrintJournal& StratavueApp::journal()
{
    if (!journal_)
        journal_ = std::make_unique<PrintJournal>(environment_.journalPath);
    return *journal_;
}

// Shows the welcome window and opens the files in the order given. The steps depend on one
// another: the introduction and the rescue notice both look at the document windows, so they come
// after the files and the reopened document.
void StratavueApp::launch(const QStringList& files)
{
    // On a first run the welcome window shows the introduction; the files asked for open at once
    // beside it, and the introduction comes in front of them once the document is read. At a later
    // launch the files asked for are in front: the welcome window shows behind them without asking
    // for the focus, which, asked for before it is mapped, it would take from them once it is.
    if (files.isEmpty() || !settings().hasSeenOnboarding()) {
        showWelcomeWindow();
    } else {
        WelcomeWindow* welcome = makeWelcomeWindow();
        // The first-showing test of front() is repeated here because front() itself would raise
        // the window and take the focus.
        if (!welcome->isVisible() && !welcome->testAttribute(Qt::WA_WState_ExplicitShowHide))
            placeWithinScreen(welcome);
        welcome->setAttribute(Qt::WA_ShowWithoutActivating, true);
        welcome->show();
        // The attribute is needed during this one show() and is then removed, so that a later
        // front() shows the window in the usual way.
        welcome->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    for (const QString& file : files)
        documents_->openDocument(file);
    if (!files.isEmpty() && documents_->documentWindows().isEmpty())
        showWelcomeWindow(); // nothing opened: the welcome window is what there is
    reopenLastDocumentIfNeeded();
    offerIntroductionOverDocuments();
    tellSettingsRescue();
}

// Brings the introduction over the last document once, then returns to a document when the
// introduction is done with. It does nothing when no introduction is showing or no document is
// open.
void StratavueApp::offerIntroductionOverDocuments()
{
    const QList<DocumentWindow*> documents = documents_->documentWindows();
    if (!welcome_ || !welcome_->isShowingOnboarding() || documents.isEmpty())
        return;
    // The document opened last is in front: left there, it would hide the introduction wholly.
    // Once it is read (or has failed), the introduction is offered over it, once in this launch.
    const QPointer<DocumentViewModel> document = &documents.last()->session().document();
    // Guarded pointers, because the callbacks below run later, when the user may have closed
    // either window.
    const QPointer<WelcomeWindow> welcome = welcome_;
    // Shared rather than captured by value: the signal and the timer each hold a copy of the
    // callback, and whichever succeeds first must stop the other.
    const auto offered = std::make_shared<bool>(false);
    const auto offer = [welcome, document, offered] {
        // While the document is still loading the flag stays unset, so the next phase change tries
        // again.
        if (*offered || !document || document->phase().kind == DocumentViewModel::Phase::Kind::loading)
            return;
        *offered = true;
        // The introduction may have been finished during the reading. The offer is then used up
        // without bringing anything forward.
        if (welcome && welcome->isShowingOnboarding())
            front(welcome);
    };
    connect(document, &DocumentViewModel::phaseChanged, welcome_, offer);
    // The reading may have ended before the connection above was made, and no further phase change
    // would come. This call, made once the event loop runs, covers that case.
    QTimer::singleShot(0, welcome_, offer);

    // The introduction done with (skipped or finished) in front of the documents, the document
    // asked for, or the one looked at last, comes back in front: the welcome window is not what
    // the user opened.
    const QPointer<DocumentWindow> asked = documents.last();
    // The callback has to disconnect itself, but its connection exists only after connect()
    // returns. The shared holder is captured empty and filled by the assignment.
    const auto done = std::make_shared<QMetaObject::Connection>();
    *done = connect(&settings(), &StudioSettings::hasSeenOnboardingChanged, this, [this, welcome, asked, done] {
        // A change of the setting back to false leaves the connection in place, still waiting for
        // the introduction to end.
        if (!settings().hasSeenOnboarding())
            return;
        disconnect(*done);
        // If the user has already gone to another window, the focus is left where it is.
        if (!welcome || QApplication::activeWindow() != welcome)
            return;
        // The document looked at last wins over the one asked for; the latter is null if its
        // window has been closed and deleted.
        DocumentWindow* shown = documents_->activeDocumentWindow() ? documents_->activeDocumentWindow() : asked.data();
        if (shown)
            front(shown);
    });
}

// Shows one warning about the settings file. The flag keeps a second call from repeating it.
void StratavueApp::tellSettingsRescue()
{
    if (settingsRescue_.outcome == SettingsFileRescue::Outcome::clean || settingsRescueTold_)
        return;
    settingsRescueTold_ = true;
    QString title = AppStrings::settingsFileSetAsideTitle();
    QString text;
    switch (settingsRescue_.outcome) {
    case SettingsFileRescue::Outcome::copied:
        text = AppStrings::settingsFileSetAside(settingsRescue_.copyPath);
        break;
    case SettingsFileRescue::Outcome::notCopied:
        // The failure is read without a test, so a rescue that ends in notCopied must have set it.
        text = AppStrings::settingsFileNotSetAside(AppStrings::fileWriteCause(*settingsRescue_.failure));
        break;
    case SettingsFileRescue::Outcome::notAFile:
        title = AppStrings::settingsFileNotAFileTitle();
        text = AppStrings::settingsFileNotAFile(settingsRescue_.leftPath);
        break;
    case SettingsFileRescue::Outcome::clean:
        return;
    }
    // Over the window in front: the document opened last, else the welcome window.
    const QList<DocumentWindow*> documents = documents_->documentWindows();
    // With no document open and no welcome window the parent is null, and the notice stands as a
    // window of its own.
    QWidget* over = documents.isEmpty() ? static_cast<QWidget*>(welcome_) : documents.last();
    auto* notice = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, over);
    notice->setObjectName(QStringLiteral("settingsRescueNotice"));
    // Paths and system messages are shown as they are: a folder named "<b>" would otherwise be
    // read as markup.
    notice->setTextFormat(Qt::PlainText);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, unlike exec(), so the launch goes on while the notice is up; the
    // notice deletes itself when closed.
    notice->open();
}

void StratavueApp::reopenLastDocumentIfNeeded()
{
    // A reading of its own, as at any launch: the keys as they are stored now.
    const StudioSettings launchSettings(*store_, *keys_);
    if (launchSettings.launchBehaviour() != StudioSettings::LaunchBehaviour::lastDocument)
        return;
    // A file asked for at this launch that did open takes the place of the last document.
    if (documents_->hasOpenDocument())
        return;
    const QStringList recent = documents_->recentDocuments();
    if (recent.isEmpty())
        return;
    // The first entry alone is tried; when it cannot be opened, the next ones are not.
    documents_->openDocument(recent.first());
}

// Answers a request passed on by another start of the program. Files are opened first, then the
// open panel is scheduled if asked for. A request with neither, such as a plain second start,
// brings a window forward: the active one, else the active document's, else the welcome window.
void StratavueApp::handle(const InstanceRequest& request)
{
    for (const QString& file : request.files)
        documents_->openDocument(file);
    if (request.showOpenPanel) {
        // The panel runs its own event loop: it waits until the request has been answered.
        QTimer::singleShot(0, this, [this] { documents_->showOpenPanel(QApplication::activeWindow()); });
    } else if (request.files.isEmpty()) {
        QWidget* window = QApplication::activeWindow();
        if (!window && documents_->activeDocumentWindow())
            window = documents_->activeDocumentWindow();
        if (window)
            front(window);
        else
            showWelcomeWindow();
    }
}

// Opens a window by its name, for callers such as the settings window that hold no reference to
// this class. An unknown name opens nothing and gives null.
QWidget* StratavueApp::openWindow(const QString& identifier)
{
    if (identifier == QLatin1String("welcome"))
        return showWelcomeWindow();
    if (identifier == QLatin1String("journal"))
        return showJournalWindow();
    if (identifier == QLatin1String("about"))
        return showAboutWindow();
    return nullptr;
}

WelcomeWindow* StratavueApp::showWelcomeWindow()
{
    front(makeWelcomeWindow());
    return welcome_;
}

// Returns the welcome window without showing it, made if needed, so that launch() can show it
// without the focus while showWelcomeWindow() brings it to the front.
WelcomeWindow* StratavueApp::makeWelcomeWindow()
{
    if (!welcome_) {
        WelcomeWindow::Environment welcome;
        welcome.settings = &settings();
        welcome.documents = documents_.get();
        welcome.bundle = environment_.bundle;
        welcome.opener = environment_.opener;
        // The value known so far; an answer that comes later reaches the window through
        // applyReducesMotion().
        welcome.reducesMotion = environment_.reducesMotion;
        welcome_ = new WelcomeWindow(std::move(welcome));
        installMenus(welcome_);
    }
    return welcome_;
}

JournalWindow* StratavueApp::showJournalWindow()
{
    if (!journalWindow_) {
        journalWindow_ = new JournalWindow(journal(), settings());
        installMenus(journalWindow_);
    }
    front(journalWindow_);
    return journalWindow_;
}

AboutWindow* StratavueApp::showAboutWindow()
{
    if (!about_) {
        about_ = new AboutWindow(environment_.bundle, environment_.opener);
        // This window gets no menu bar, so the shared actions are attached to it directly to keep
        // their shortcuts working.
        installShortcuts(about_);
    }
    front(about_);
    return about_;
}

SettingsWindow* StratavueApp::showSettingsWindow()
{
    if (!settingsWindow_) {
        settingsWindow_ = new SettingsWindow(settings(), *keys_, *store_,
                                             [this](const QString& identifier) { openWindow(identifier); });
        installShortcuts(settingsWindow_);
    }
    front(settingsWindow_);
    return settingsWindow_;
}

ComparisonWindow* StratavueApp::openComparison(const ComparisonRequest& request)
{
    // The identifier decides what counts as the same comparison: a second request with an equal
    // one brings the existing window forward instead of making another.
    const QString identifier = request.identifier();
    QPointer<ComparisonWindow> window = comparisons_.value(identifier);
    if (!window) {
        window = new ComparisonWindow(request, settings());
        installMenus(window);
        comparisons_.insert(identifier, window);
        connect(window, &QObject::destroyed, this, [this, identifier] { comparisons_.remove(identifier); });
    }
    front(window);
    return window;
}

WelcomeWindow* StratavueApp::welcomeWindow() const { return welcome_; }

JournalWindow* StratavueApp::journalWindow() const { return journalWindow_; }

AboutWindow* StratavueApp::aboutWindow() const { return about_; }

SettingsWindow* StratavueApp::settingsWindow() const { return settingsWindow_; }

QList<ComparisonWindow*> StratavueApp::comparisonWindows() const
{
    QList<ComparisonWindow*> windows;
    for (const QPointer<ComparisonWindow>& window : comparisons_) {
        // An entry turns null when its window is deleted, and is left out of the list.
        if (window)
            windows.append(window);
    }
    return windows;
}

// Builds a document's window with everything it shares with the others. The controller calls this
// for each document it opens a window for. The window receives plain pointers to objects held
// here, which is why the destructor removes the documents first.
DocumentWindow* StratavueApp::makeDocumentWindow(const PrintJobDocument& document)
{
    if (!windowStates_)
        windowStates_ = std::make_unique<SettingsWindowStateStore>(*store_);
    DocumentWindow::Environment environment;
    environment.settings = &settings();
    environment.journal = &journal();
    environment.windowStates = windowStates_.get();
    environment.store = store_;
    environment.makeSession = environment_.makeDocumentSession;
    // Until the desktop has answered, a document window starts with motion allowed;
    // applyReducesMotion() corrects it afterwards.
    environment.reducesMotion = environment_.reducesMotion.value_or(false);
    // Without a session factory in the environment, documents get sessions that share one network
    // object for live printers, created with the first such window.
    if (!environment.makeSession) {
        if (!liveNetwork_)
            liveNetwork_ = std::make_unique<LiveNetworkSession>();
        environment.makeSession = [this] {
            DocumentSession::Options options;
            options.liveSessions = makeLiveSessionFactory(*liveNetwork_, *keys_);
            return std::make_unique<DocumentSession>(std::move(options));
        };
    }
    // Another file opens in a window of its own; this one closes, whether that worked or not.
    environment.openAnotherFile = [this](QWidget* failed) {
        // The window may be closed while the file dialog is up, so it is tested again before being
        // closed below.
        QPointer<QWidget> window = failed;
        const QStringList files = FileDialogs::chooseExistingFiles(
            failed, AppStrings::printFilesFilter(PrintJobDocument::nameFilters().join(QLatin1Char(' '))), true);
        // Cancelling the dialog leaves the window as it was.
        if (files.isEmpty())
            return;
        for (const QString& file : files)
            documents_->openDocument(file);
        if (window)
            window->close();
    };
    environment.openPrintFile = [this](const QString& path) { documents_->openDocument(path); };
    auto* window = new DocumentWindow(document, std::move(environment));
    installMenus(window);
    return window;
}

// Creates the actions once, as children of this object. The same QAction is then added to several
// windows, so its shortcut and state are the same in them. This must run before installMenus() or
// installShortcuts().
void StratavueApp::createActions()
{
    open_ = new QAction(AppStrings::openFile(), this);
    open_->setShortcut(QKeySequence::Open);
    connect(open_, &QAction::triggered, this, [this] { documents_->showOpenPanel(QApplication::activeWindow()); });

    close_ = new QAction(AppStrings::menuClose(), this);
    close_->setShortcut(QKeySequence::Close);
    // The window is looked up when the action fires, since one action serves all the windows that
    // carry it.
    connect(close_, &QAction::triggered, this, [] {
        if (QWidget* window = QApplication::activeWindow())
            window->close();
    });

    settingsAction_ = new QAction(AppStrings::menuSettings(), this);
    settingsAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // Menu roles matter to a macOS menu bar, which moves such entries to the application menu;
    // other platforms leave them in place.
    settingsAction_->setMenuRole(QAction::PreferencesRole);
    connect(settingsAction_, &QAction::triggered, this, [this] { showSettingsWindow(); });

    quit_ = new QAction(AppStrings::menuQuit(), this);
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit_->setMenuRole(QAction::QuitRole);
    connect(quit_, &QAction::triggered, qApp, [] {
        QApplication::closeAllWindows();
        QApplication::quit();
    });

    welcomeAction_ = new QAction(AppStrings::welcomeWindowTitle(), this);
    connect(welcomeAction_, &QAction::triggered, this, [this] { showWelcomeWindow(); });

    journalAction_ = new QAction(AppStrings::journalWindowTitle(), this);
    journalAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    connect(journalAction_, &QAction::triggered, this, [this] { showJournalWindow(); });

    aboutAction_ = new QAction(AppStrings::aboutWindowTitle(environment_.bundle.resolvedDisplayName()), this);
    aboutAction_->setMenuRole(QAction::AboutRole);
    connect(aboutAction_, &QAction::triggered, this, [this] { showAboutWindow(); });

    const QString page = productPageURL(environment_.bundle);
    // Makes an action that opens a web page, or returns null when the address cannot be parsed.
    // installMenus() tests for null and leaves the entry out.
    auto link = [this](const QString& title, const QString& address) -> QAction* {
        const auto url = parsedWebAddress(address);
        if (!url)
            return nullptr;
        auto* action = new QAction(title, this);
        connect(action, &QAction::triggered, this, [this, url = *url] {
            openWebLinkOrShowAddress(url, environment_.opener, QApplication::activeWindow());
        });
        return action;
    };
    support_ = link(AppStrings::helpMenuSupport(), page + QStringLiteral("/support.html"));
    privacy_ = link(AppStrings::aboutPrivacy(), page + QStringLiteral("/privacy.html"));
}

// Fills the menu bar of a newly made window and attaches the document commands to it. It is meant
// to run once per window: a second call would add the menus again.
void StratavueApp::installMenus(QMainWindow* window)
{
    QMenuBar* bar = window->menuBar();

    QMenu* file = bar->addMenu(AppStrings::menuFile());
    file->addAction(open_);
    QMenu* recent = file->addMenu(AppStrings::recentDocuments());
    // Recent files change while the window lives, so the submenu is rebuilt each time it is about
    // to show.
    connect(recent, &QMenu::aboutToShow, this, [this, recent] { fillRecentMenu(recent); });
    fillRecentMenu(recent);
    file->addSeparator();
    file->addAction(close_);
    file->addSeparator();
    file->addAction(settingsAction_);
    file->addSeparator();
    file->addAction(quit_);

    QMenu* windows = bar->addMenu(AppStrings::menuWindow());
    connect(windows, &QMenu::aboutToShow, this, [this, windows] { fillWindowMenu(windows); });
    // Filled now as well as on opening, so that the menu has its entries before it is first shown.
    fillWindowMenu(windows);

    QMenu* help = bar->addMenu(AppStrings::menuHelp());
    if (support_)
        help->addAction(support_);
    help->addSeparator();
    if (privacy_)
        help->addAction(privacy_);
    help->addSeparator();
    help->addAction(aboutAction_);

    // The document commands, acting on this window's document; disabled elsewhere.
    DocumentCommands::Services services;
    services.settings = &settings();
    services.journal = &journal();
    services.openJournal = [this] { showJournalWindow(); };
    services.openComparison = [this](const ComparisonRequest& request) { openComparison(request); };
    services.exportReport = [window](PlayerController& controller, AnalysisViewModel& analysis) {
        RiskReportCommand::Options options;
        // Said in the document's window, as the exports say it in theirs.
        options.reportSaved = [](QWidget* parent, const std::filesystem::path& report) {
            // The cast gives null for a window that is not a document's, and nothing is then
            // announced.
            if (auto* document = qobject_cast<DocumentWindow*>(parent))
                document->workspace()->showReportSaved(report);
        };
        RiskReportCommand::run(window, {controller.sharedJob(), controller.studio(), controller.printer().bed},
                               analysis, std::move(options));
    };
    // An empty string tells the caller that no file was chosen.
    services.chooseFile = [this](QWidget* parent) {
        // The main open panel with its patterns in both cases: "PART.GCODE" shows too.
        return DocumentActions::chooseFile(*documents_, parent).value_or(QString());
    };
    // The cast is null in the welcome, journal and comparison windows, which have no document of
    // their own.
    new DocumentCommands(*window, qobject_cast<DocumentWindow*>(window), std::move(services));
}

// Serves the about and settings windows. The welcome action is absent from the list because it has
// no shortcut.
void StratavueApp::installShortcuts(QWidget* window)
{
    // A window without a menu bar still answers the application's keys: an action's
    // shortcut is live only in the windows that carry it.
    window->addActions({open_, close_, settingsAction_, quit_, journalAction_, aboutAction_});
}

void StratavueApp::fillWindowMenu(QMenu* menu)
{
    // clear() deletes the entries this menu owns, those made for the documents. The welcome and
    // journal actions belong to the application object and survive, ready to be added again.
    menu->clear();
    menu->addAction(welcomeAction_);
    menu->addAction(journalAction_);
    // Every open document, so that one can get back to it where no taskbar lists the windows.
    const QList<DocumentWindow*> documents = documents_->documentWindows();
    if (!documents.isEmpty())
        menu->addSeparator();
    for (DocumentWindow* document : documents) {
        QString title = document->document().displayName;
        // Qt reads a single ampersand as a mnemonic mark: "A&B.gcode" must be passed as
        // "A&&B.gcode" to be shown in full.
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = menu->addAction(title);
        action->setObjectName(QStringLiteral("windowMenuDocument"));
        action->setToolTip(document->document().path);
        action->setCheckable(true);
        // The mark is correct at the moment of filling; the rebuild on each opening keeps it
        // current.
        action->setChecked(document == documents_->activeDocumentWindow());
        // The document may be closed between the filling of the menu and the click.
        const QPointer<DocumentWindow> target = document;
        connect(action, &QAction::triggered, this, [target] {
            if (!target)
                return;
            // The show() in front() does not restore a minimised window, so that is done first.
            if (target->isMinimized())
                target->showNormal();
            front(target);
        });
    }
}

void StratavueApp::fillRecentMenu(QMenu* menu)
{
    menu->clear();
    const QStringList recent = documents_->recentDocuments();
    for (const QString& path : recent) {
        QString title = QFileInfo(path).fileName();
        // Doubled for the same reason as in the window menu.
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = menu->addAction(title);
        action->setToolTip(path);
        // The path is copied into the callback, because the list it comes from is gone when the
        // entry is clicked.
        connect(action, &QAction::triggered, this, [this, path] { documents_->openDocument(path); });
    }
    menu->addSeparator();
    QAction* clear = menu->addAction(AppStrings::menuClearRecent());
    // With no recent file the clear entry stays visible but greyed out, and the submenu itself can
    // still be opened.
    clear->setEnabled(!recent.isEmpty());
    connect(clear, &QAction::triggered, this, [this] { documents_->clearRecentDocuments(); });
    menu->setEnabled(true);
}

} // namespace stratavue
