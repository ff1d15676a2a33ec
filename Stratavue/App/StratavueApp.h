#pragma once

#include "Stratavue/Comparison/ComparisonRequest.h"
#include "Stratavue/Desktop/BundleInfo.h"
#include "Stratavue/Desktop/InstanceRequest.h"
#include "Stratavue/Desktop/WebLinks.h"
#include "Stratavue/Model/SettingsFileRescue.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMainWindow;
class QMenu;
class QSettings;
class QTemporaryDir;

namespace stratavue {

class AboutWindow;
class ComparisonWindow;
class DocumentController;
class DocumentSession;
class DesktopMotion;
class DocumentWindow;
struct PrintJobDocument;
class JournalWindow;
class LiveNetworkSession;
class PrintJournal;
class PrinterKeyStore;
class SettingsWindow;
class StudioSettings;
class WelcomeWindow;
class WindowStateStore;

// What the application is built on; tests replace every part that reaches the user's
// own files, keys or browser.
struct StratavueAppEnvironment {
    QSettings* store = nullptr;         // none: the user's settings (orvalent/Stratavue)
    PrinterKeyStore* keys = nullptr;    // none: the desktop's credential store
    std::optional<QString> journalPath; // none: the journal's default file
    LinkOpener opener;                  // none: the desktop's browser
    BundleInfo bundle = BundleInfo::main();
    // Makes each document's session; empty: the real one (tests give a scripted stream).
    std::function<std::unique_ptr<DocumentSession>()> makeDocumentSession;
    // Whether to spare the user animations; none: the desktop's setting, asked at start without
    // waiting for it (motion until it answers).
    std::optional<bool> reducesMotion;
};

// The application: owns the one settings object and the one journal, declares the
// windows (welcome, documents, journal, comparisons, About, settings) and their menus,
// and runs the launch behaviour. GUI thread only.
class StratavueApp : public QObject {
    Q_OBJECT
public:
    using Environment = StratavueAppEnvironment;

    explicit StratavueApp(Environment environment = {}, QObject* parent = nullptr);
    ~StratavueApp() override;

    // Created on first use, then kept for the life of the application.
    StudioSettings& settings();
    PrintJournal& journal();
    QSettings& store() { return *store_; }
    DocumentController& documents() { return *documents_; }
    const BundleInfo& bundle() const { return environment_.bundle; }
    // What was done, before anything was written, with a settings file Qt could not read cleanly.
    const SettingsFileRescue& settingsRescue() const { return settingsRescue_; }

    // Shows the welcome window, opens the files given, then applies the launch behaviour. On the
    // first run the welcome window shows the introduction, and the files given open at once in
    // front of it. A damaged settings file is told once, over the window in front.
    void launch(const QStringList& files);
    // With "lastDocument" and no document open, reopens the most recent document; a
    // document that cannot be opened is passed over silently.
    void reopenLastDocumentIfNeeded();
    // A later launch's request: its files open here, or the open panel shows.
    void handle(const InstanceRequest& request);

    // Opens or fronts the single windows, by identifier: "welcome", "journal", "about".
    QWidget* openWindow(const QString& identifier);
    WelcomeWindow* showWelcomeWindow();
    JournalWindow* showJournalWindow();
    AboutWindow* showAboutWindow();
    SettingsWindow* showSettingsWindow();
    // One window per distinct request: a request already shown fronts its window.
    ComparisonWindow* openComparison(const ComparisonRequest& request);

    WelcomeWindow* welcomeWindow() const;
    JournalWindow* journalWindow() const;
    AboutWindow* aboutWindow() const;
    SettingsWindow* settingsWindow() const;
    QList<ComparisonWindow*> comparisonWindows() const;

    // The shared actions, for the menus of every main window.
    QAction* openAction() const { return open_; }
    QAction* closeAction() const { return close_; }
    QAction* settingsAction() const { return settingsAction_; }
    QAction* quitAction() const { return quit_; }
    QAction* welcomeAction() const { return welcomeAction_; }
    QAction* journalAction() const { return journalAction_; }
    QAction* aboutAction() const { return aboutAction_; }
    // The Help menu's links; absent when the address does not parse.
    QAction* supportAction() const { return support_; }
    QAction* privacyAction() const { return privacy_; }

    // Gives a main window the application's menu bar.
    void installMenus(QMainWindow* window);
    // Makes the application-wide keys (open, close, settings, quit, journal, About) work
    // in a window that has no menu bar.
    void installShortcuts(QWidget* window);

    // Whether animations are spared: the environment's choice, else the desktop's answer once it
    // came, else false.
    bool reducesMotion() const { return environment_.reducesMotion.value_or(false); }

private:
    // The welcome window, made on first use; not shown.
    WelcomeWindow* makeWelcomeWindow();
    // Asks the desktop whether to spare animations, unless the environment decided; once the
    // application is whole, as the answer may come at once.
    void askDesktopMotion();
    // Hands the desktop's late answer to the windows already open; later ones read it at creation.
    void applyReducesMotion(bool reduces);
    void createActions();
    void tellSettingsRescue();
    void offerIntroductionOverDocuments();
    void fillRecentMenu(QMenu* menu);
    // The Window menu: the welcome window, the journal, then each open document.
    void fillWindowMenu(QMenu* menu);
    DocumentWindow* makeDocumentWindow(const PrintJobDocument& document);

    Environment environment_;
    // Holds this session's settings when the user's file could not be used; outlives the store.
    std::unique_ptr<QTemporaryDir> sessionSettingsFolder_;
    std::unique_ptr<QSettings> ownStore_;
    QSettings* store_ = nullptr;
    SettingsFileRescue settingsRescue_;
    bool settingsRescueTold_ = false;
    std::unique_ptr<PrinterKeyStore> ownKeys_;
    PrinterKeyStore* keys_ = nullptr;
    std::unique_ptr<StudioSettings> settings_;
    std::unique_ptr<PrintJournal> journal_;
    std::unique_ptr<WindowStateStore> windowStates_;
    std::unique_ptr<DocumentController> documents_;
    // Carries the followed printers' status requests, on this thread; kept as long as the app.
    std::unique_ptr<LiveNetworkSession> liveNetwork_;

    QPointer<WelcomeWindow> welcome_;
    DesktopMotion* motion_ = nullptr; // child; none when the environment decides
    QPointer<JournalWindow> journalWindow_;
    QPointer<AboutWindow> about_;
    QPointer<SettingsWindow> settingsWindow_;
    QHash<QString, QPointer<ComparisonWindow>> comparisons_;

    QAction* open_ = nullptr;
    QAction* close_ = nullptr;
    QAction* settingsAction_ = nullptr;
    QAction* quit_ = nullptr;
    QAction* welcomeAction_ = nullptr;
    QAction* journalAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
    QAction* support_ = nullptr;
    QAction* privacy_ = nullptr;
};

} // namespace stratavue
