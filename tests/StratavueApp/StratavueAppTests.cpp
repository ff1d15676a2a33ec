/*
 * Drives a whole StratavueApp from the outside and checks what a user would see: which windows a
 * launch opens, what the menus, shortcuts and links do, how a damaged settings file is reported,
 * and whether reduced motion reaches the widgets. The fixture owns the store, the key store and
 * the list of opened addresses; a test fills the store first, then builds the application over it,
 * then acts and reads the windows back. Loops that build one application per case destroy it
 * before the next case begins, while the store lives on, so a value written by one case is still
 * there for the next unless the loop clears it.
 */
#include "Stratavue/About/AboutStrings.h"
#include "Stratavue/About/AboutWindow.h"
#include "Stratavue/Analysis/ScoreRing.h"
#include "Stratavue/App/StratavueApp.h"
#include "Stratavue/App/StratavueAppStrings.h"
#include "Stratavue/Comparison/ComparisonWindow.h"
#include "Stratavue/Components/ScreenPlacement.h"
#include "Stratavue/Desktop/DesktopMotion.h"
#include "Stratavue/Desktop/LinkButton.h"
#include "Stratavue/Documents/DocumentController.h"
#include "Stratavue/Documents/DocumentSession.h"
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Documents/DocumentWorkspace.h"
#include "Stratavue/Inspector/InspectorView.h"
#include "Stratavue/Journal/JournalWindow.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/DocumentViewModel.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/PrintJournal.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Settings/GeneralSettingsTab.h"
#include "Stratavue/Settings/SettingsWindow.h"
#include "Stratavue/Timeline/PlayerChrome.h"
#include "Stratavue/Timeline/TimelineSlider.h"
#include "Stratavue/Timeline/TransportBar.h"
#include "Stratavue/Welcome/DropZone.h"
#include "Stratavue/Welcome/WelcomeWindow.h"

#include "tests/support/TemporarySettings.h"
#include "tests/support/TestAppEnvironment.h"
#include "tests/support/TestApplication.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>

using namespace stratavue;

namespace {

// An application on a temporary store, key store, journal and browser.
struct AppFixture : ::testing::Test {
    // Members are destroyed in reverse order, so app, declared last, goes before the store, the
    // keys and the list its opener writes to. Keep app last when adding a member the application
    // uses.
    test::TemporaryStore store;
    InMemoryKeyStore keys;
    QList<QUrl> opened;
    std::unique_ptr<StratavueApp> app;

    // Builds the application on the fixture's own parts, with a fixed bundle so that texts made
    // from it can be compared. The new application is complete before the assignment destroys an
    // earlier one, so a loop has to reset app first or two would exist at once over one store.
    StratavueApp& makeApp()
    {
        StratavueApp::Environment environment = test::temporaryEnvironment(store, keys);
        // Records each address in order and reports success, so a click on a link can be checked
        // by what it asked for, without a browser.
        environment.opener = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        // The version and the build number come back in AboutWindowFields, which expects 2.3 and
        // 417 in the version line; change them in both places.
        BundleInfo bundle;
        bundle.identifier = QStringLiteral("com.orvalent.stratavue");
        bundle.name = QStringLiteral("Stratavue");
        bundle.shortVersion = QStringLiteral("2.3");
        bundle.buildNumber = QStringLiteral("417");
        environment.bundle = bundle;
        app = std::make_unique<StratavueApp>(environment);
        return *app;
    }

    // Writes one line of G-code beside the temporary store and returns the path with symbolic
    // links resolved, the form in which the tests look windows up and compare paths. Opening
    // truncates, so using a name again gives the same path with fresh contents. The path is
    // canonical only because the file exists by then: Qt gives an empty string for a missing one.
    QString makeFile(const QString& name)
    {
        QFile file(store.path(name));
        file.open(QIODevice::WriteOnly);
        file.write("G1 X1 Y1 E1\n");
        return QFileInfo(file.fileName()).canonicalFilePath();
    }

    // Titles are returned as stored, with the ampersand that marks the keyboard mnemonic, so the
    // expected lists have to contain it too.
    static QStringList menuTitles(QMainWindow* window)
    {
        QStringList titles;
        for (QAction* action : window->menuBar()->actions())
            titles.append(action->text());
        return titles;
    }

    // The menu is given by its place on the bar, counted from zero: 0 is the file menu, 4 the
    // window menu and 5 the help menu. The index is not checked here, so callers establish the
    // number of menus first.
    static QList<QAction*> menuActions(QMainWindow* window, int menu)
    {
        return window->menuBar()->actions().at(menu)->menu()->actions();
    }
};

} // namespace

// Each row prepares the store as an earlier session would have left it, launches, and counts the
// documents. The recent file opens when the stored value is exactly "lastDocument", the file is
// listed and still exists, and no file was given on the command line; the welcome window is
// expected in every row.
TEST_F(AppFixture, LaunchBehaviour)
{
    struct Case {
        const char* name;
        // An empty optional leaves the key out of the store altogether, which is a different case
        // from storing "welcomeWindow".
        std::optional<QString> launch; // stored "studio.launch"
        bool recentExists;
        bool recentListed;
        bool fileOnCommandLine;
        int expectedDocuments;
        // Separate from the count because the count alone is ambiguous: in the last row one
        // document opens, but it is the file given and not the recent one.
        bool expectRecentOpen;
    };
    // The rows after "last document" each take away one condition: the exact spelling, the entry
    // in the list, the file on disk, or the absence of a file argument. The first three of these
    // open nothing, and the last opens the given file instead.
    const Case cases[] = {
        {"unset", std::nullopt, true, true, false, 0, false},
        {"welcome window", QStringLiteral("welcomeWindow"), true, true, false, 0, false},
        {"last document", QStringLiteral("lastDocument"), true, true, false, 1, true},
        {"last document, capitalised", QStringLiteral("LastDocument"), true, true, false, 0, false},
        {"last document, empty recent list", QStringLiteral("lastDocument"), true, false, false, 0, false},
        {"last document, file gone", QStringLiteral("lastDocument"), false, true, false, 0, false},
        {"last document, a file given", QStringLiteral("lastDocument"), true, true, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one store, so without this a launch value or a recent list from the row
        // before would still be in force.
        store.settings->clear();
        // Later launches: the introduction was seen on the first one.
        store.settings->setValue(QLatin1String(WelcomeWindow::onboardingKey), true);
        // Both files are made again in every round, since the row whose file is gone deletes the
        // recent one and the next row needs it back.
        const QString recent = makeFile(QStringLiteral("recent.gcode"));
        const QString given = makeFile(QStringLiteral("given.gcode"));
        if (c.launch)
            store.settings->setValue(QStringLiteral("studio.launch"), *c.launch);
        if (c.recentListed)
            store.settings->setValue(QLatin1String(DocumentController::recentKey), QStringList{recent});
        // Removed after its path has been listed. The path could not be made canonical once the
        // file was missing, so the order of creation, listing and removal matters.
        if (!c.recentExists)
            QFile::remove(recent);

        // Built after the store is filled, so that both the construction and the launch see the
        // row's values.
        StratavueApp& application = makeApp();
        application.launch(c.fileOnCommandLine ? QStringList{given} : QStringList{});

        ASSERT_NE(application.welcomeWindow(), nullptr);
        EXPECT_TRUE(application.welcomeWindow()->isVisible());
        EXPECT_EQ(application.documents().documentWindows().size(), c.expectedDocuments);
        EXPECT_EQ(application.documents().windowFor(recent) != nullptr, c.expectRecentOpen);
        if (c.fileOnCommandLine) {
            EXPECT_NE(application.documents().windowFor(given), nullptr);
        }
        // Destroyed here so that the next round does not clear the store underneath a running
        // application.
        app.reset();
    }
}

// Pins the object names, which identify windows, and the sizes they open with. Sizes are compared
// with literal numbers as well as with the class constant, so changing the constant alone makes
// the test fail.
TEST_F(AppFixture, WindowsHaveTheirIdentifiersAndSizes)
{
    StratavueApp& application = makeApp();
    application.launch({});
    WelcomeWindow* welcome = application.welcomeWindow();
    EXPECT_EQ(welcome->objectName(), QStringLiteral("welcome"));
    EXPECT_EQ(welcome->size(), WelcomeWindow::defaultSize);
    EXPECT_EQ(WelcomeWindow::defaultSize, QSize(1000, 760));
    EXPECT_EQ(welcome->windowTitle(), AppStrings::welcomeWindowTitle());

    DocumentWindow* document = application.documents().openDocument(makeFile(QStringLiteral("a.gcode")));
    EXPECT_EQ(document->size(), QSize(1280, 800));

    JournalWindow* journal = application.showJournalWindow();
    EXPECT_EQ(journal->objectName(), QStringLiteral("journal"));
    EXPECT_EQ(journal->size(), QSize(860, 520));
    EXPECT_EQ(journal->windowTitle(), AppStrings::journalWindowTitle());
    EXPECT_EQ(application.journal().path(), store.path(QStringLiteral("journal.json")));

    // The About window fits its content and cannot be resized.
    AboutWindow* about = application.showAboutWindow();
    EXPECT_EQ(about->objectName(), QStringLiteral("about"));
    // Equal minimum and maximum sizes leave Qt no room to resize the window, which is how a fixed
    // size can be read back.
    EXPECT_EQ(about->minimumSize(), about->maximumSize());
    EXPECT_EQ(about->width(), AboutWindow::contentWidth);
    EXPECT_EQ(about->windowTitle(), AppStrings::aboutWindowTitle(QStringLiteral("Stratavue")));
    // Asking by identifier has to return the window already made, hence the comparison of pointers
    // and not of contents.
    EXPECT_EQ(application.openWindow(QStringLiteral("about")), about);
}

// Closing the journal must hide it without destroying it: the pointer taken before close() has to
// be the window that the second trigger shows again.
TEST_F(AppFixture, JournalShortcutFrontsTheOneWindow)
{
    StratavueApp& application = makeApp();
    application.launch({});
    EXPECT_EQ(application.journalAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_J));
    application.journalAction()->trigger();
    JournalWindow* first = application.journalWindow();
    ASSERT_NE(first, nullptr);
    first->close();
    application.journalAction()->trigger();
    EXPECT_EQ(application.journalWindow(), first);
    EXPECT_TRUE(first->isVisible());
}

// The application is not launched here, so the keys are tried without counting on a welcome window
// and its menu bar. The About and settings windows have to carry the application's actions
// themselves.
TEST_F(AppFixture, ApplicationKeysWorkFromTheAboutAndSettingsWindows)
{
    StratavueApp& application = makeApp();
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to a plain function pointer; the return
        // type is written out because the two calls return different window classes.
        QWidget* (*show)(StratavueApp&);
    };
    const Case cases[] = {
        {"about", [](StratavueApp& a) -> QWidget* { return a.showAboutWindow(); }},
        {"settings", [](StratavueApp& a) -> QWidget* { return a.showSettingsWindow(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the second round this removes the journal that the first one opened, so a journal
        // found afterwards comes from this key press. It relies on journalWindow() giving null
        // once its window is destroyed. In the first round there may be none, and deleting null
        // does nothing.
        delete application.journalWindow();
        QWidget* window = c.show(application);
        // Qt matches shortcuts against the active window, so a key sent before the window is
        // active could be lost.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_J, Qt::ControlModifier);
        ASSERT_NE(application.journalWindow(), nullptr) << "Ctrl+J opens the journal";
        EXPECT_TRUE(application.journalWindow()->isVisible());
    }
    // Ctrl+, from the About window brings the settings forward.
    application.settingsWindow()->close();
    // The settings window was closed just before, so if it is visible at the end, the key pressed
    // in the About window brought it back.
    QWidget* about = application.showAboutWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    QTest::keyClick(about, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(application.settingsWindow()->isVisible());
    // These actions are checked by their presence on both windows; no key is pressed for them.
    for (QAction* action : {application.openAction(), application.quitAction(), application.aboutAction()}) {
        EXPECT_TRUE(application.aboutWindow()->actions().contains(action));
        EXPECT_TRUE(application.settingsWindow()->actions().contains(action));
    }
}

// A comparison window is found again by its request, and the order of the two files counts: left
// and right exchanged make a second window.
TEST_F(AppFixture, OneComparisonWindowPerPair)
{
    StratavueApp& application = makeApp();
    // Neither path is created, because window identity depends on the request and not on files
    // that can be read. The space in the first name is there for the identifier check below.
    const ComparisonRequest pair{QUrl::fromLocalFile(QStringLiteral("/p/a b.gcode")),
                                 QUrl::fromLocalFile(QStringLiteral("/p/c.gcode"))};
    const ComparisonRequest swapped{pair.right, pair.left};
    ComparisonWindow* first = application.openComparison(pair);
    EXPECT_EQ(application.openComparison(pair), first);
    ComparisonWindow* second = application.openComparison(swapped);
    EXPECT_NE(second, first);
    EXPECT_EQ(application.comparisonWindows().size(), 2);
    EXPECT_EQ(first->objectName(), QStringLiteral("comparison"));
    EXPECT_EQ(first->size(), QSize(1200, 800));
    // The identifier joins the two percent-encoded paths with a bar, so the space in "a b.gcode"
    // becomes %20 while the slashes stay.
    EXPECT_EQ(pair.identifier(), QStringLiteral("/p/a%20b.gcode|/p/c.gcode"));
    EXPECT_EQ(ComparisonRequest::fromJson(pair.toJson()), pair);
    // Here "left" is a number and "right" is absent, and the result has to be empty, not a request
    // with blank addresses.
    EXPECT_FALSE(ComparisonRequest::fromJson(QJsonObject{{QStringLiteral("left"), 3}}));
}

// The same QAction objects are looked for in every window's menus, not copies with equal texts.
// That is why the shortcuts and texts can be checked once, after the loop.
TEST_F(AppFixture, EveryMainWindowCarriesTheMenus)
{
    StratavueApp& application = makeApp();
    application.launch({});
    QList<QMainWindow*> windows{application.welcomeWindow(),
                                application.documents().openDocument(makeFile(QStringLiteral("a.gcode"))),
                                application.showJournalWindow(),
                                application.openComparison({QUrl::fromLocalFile(QStringLiteral("/a.gcode")),
                                                            QUrl::fromLocalFile(QStringLiteral("/b.gcode"))})};
    for (QMainWindow* window : windows) {
        SCOPED_TRACE(window->objectName().toStdString());
        // Stops the test before menus 4 and 5 are fetched by index from a bar that might be
        // shorter.
        ASSERT_EQ(menuTitles(window).size(), 6);
        // The expected titles are French and include the mnemonics. Analyse and Lecture have none,
        // so an ampersand added to either would fail here as well.
        EXPECT_EQ(menuTitles(window),
                  (QStringList{QStringLiteral("&Fichier"), QStringLiteral("&Affichage"), QStringLiteral("Analyse"),
                               QStringLiteral("Lecture"), QString::fromUtf8("Fe&nêtre"), QStringLiteral("&Aide")}));
        const QList<QAction*> file = menuActions(window, 0);
        EXPECT_TRUE(file.contains(application.openAction()));
        EXPECT_TRUE(file.contains(application.closeAction()));
        EXPECT_TRUE(file.contains(application.settingsAction()));
        EXPECT_TRUE(file.contains(application.quitAction()));
        const QList<QAction*> windowMenu = menuActions(window, 4);
        EXPECT_TRUE(windowMenu.contains(application.welcomeAction()));
        EXPECT_TRUE(windowMenu.contains(application.journalAction()));
        // The About window has no entry in the Window menu.
        EXPECT_FALSE(windowMenu.contains(application.aboutAction()));
        // Help: support, a divider, privacy.
        const QList<QAction*> help = menuActions(window, 5);
        // The three entries read next by index need at least this many; the list may be longer, as
        // the About entry is looked for anywhere in it.
        ASSERT_GE(help.size(), 3);
        EXPECT_EQ(help[0], application.supportAction());
        EXPECT_TRUE(help[1]->isSeparator());
        EXPECT_EQ(help[2], application.privacyAction());
        EXPECT_TRUE(help.contains(application.aboutAction()));
    }
    EXPECT_EQ(application.openAction()->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(application.settingsAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(application.quitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(application.aboutAction()->text(), AppStrings::aboutWindowTitle(QStringLiteral("Stratavue")));
    EXPECT_EQ(application.closeAction()->text(), AppStrings::menuClose());
    EXPECT_EQ(application.settingsAction()->text(), QString::fromUtf8("Réglages…"));
    EXPECT_EQ(application.quitAction()->text(), AppStrings::menuQuit());
}

// Document entries are compared in the order of opening and have to appear in the menus of
// different windows alike, here the welcome window and the first document.
TEST_F(AppFixture, TheWindowMenuListsTheOpenDocuments)
{
    StratavueApp& application = makeApp();
    application.launch({});
    DocumentWindow* first = application.documents().openDocument(makeFile(QStringLiteral("a & b.gcode")));
    DocumentWindow* second = application.documents().openDocument(makeFile(QStringLiteral("c.gcode")));
    ASSERT_TRUE(first && second);

    for (QMainWindow* window : QList<QMainWindow*>{application.welcomeWindow(), first}) {
        SCOPED_TRACE(window->objectName().toStdString());
        QMenu* menu = window->menuBar()->actions().at(4)->menu();
        // Stands in for the user opening the menu: the signal gives the menu its chance to bring
        // the list up to date, without a popup that would have to be closed again.
        emit menu->aboutToShow();
        QList<QAction*> documents;
        for (QAction* action : menu->actions()) {
            // Document entries are told apart by their object name, since the same menu also holds
            // fixed ones such as welcome and journal.
            if (action->objectName() == QLatin1String("windowMenuDocument"))
                documents.append(action);
        }
        ASSERT_EQ(documents.size(), 2);
        // Qt reads a single ampersand in an action's text as a mnemonic mark, so the one in the
        // file name "a & b.gcode" has to be doubled to be shown.
        EXPECT_EQ(documents[0]->text(), QStringLiteral("a && b.gcode"));
        EXPECT_EQ(documents[1]->text(), QStringLiteral("c.gcode"));
        EXPECT_TRUE(menu->actions().contains(application.welcomeAction()));
        EXPECT_TRUE(menu->actions().contains(application.journalAction()));
        // Choosing a document fronts its window.
        second->showMinimized();
        documents[1]->trigger();
        EXPECT_TRUE(second->isVisible());
        EXPECT_FALSE(second->isMinimized());
    }

    // A closed document leaves the menu.
    delete second;
    QMenu* menu = first->menuBar()->actions().at(4)->menu();
    // Sent again after the deletion, as a user would open the menu a second time; two entries were
    // counted before and one has to remain.
    emit menu->aboutToShow();
    int listed = 0;
    for (QAction* action : menu->actions())
        listed += action->objectName() == QLatin1String("windowMenuDocument") ? 1 : 0;
    EXPECT_EQ(listed, 1);
}

// The expected addresses are put together here from the base, the language path and the product
// name, so a mistake in the application's own assembly of them would show.
TEST_F(AppFixture, HelpLinksOpenTheProductPages)
{
    StratavueApp& application = makeApp();
    application.supportAction()->trigger();
    application.privacyAction()->trigger();
    const QString page = websiteBaseURL.toString() + websiteLanguagePath() + QStringLiteral("/stratavue");
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QUrl(page + QStringLiteral("/support.html")));
    EXPECT_EQ(opened[1], QUrl(page + QStringLiteral("/privacy.html")));
}

// Reads the About window through the object names of its labels and links, so renaming one of
// those breaks this test even if the window looks the same.
TEST_F(AppFixture, AboutWindowFields)
{
    StratavueApp& application = makeApp();
    AboutWindow* about = application.showAboutWindow();
    auto label = [about](const char* name) {
        auto* found = about->findChild<QLabel*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        // With an explicit plain text format, QLabel does not guess at markup, so a name or
        // version containing angle brackets would be shown as written.
        EXPECT_EQ(found->textFormat(), Qt::PlainText) << name;
        return found ? found->text() : QString();
    };
    EXPECT_EQ(label("aboutName"), QStringLiteral("Stratavue"));
    EXPECT_EQ(label("aboutCopyright"), AppStrings::aboutCopyright(QString::number(QDate::currentDate().year())));
    EXPECT_EQ(label("aboutVersion"), AppStrings::aboutVersion(QStringLiteral("2.3"), QStringLiteral("417")));
    const auto* icon = about->findChild<QLabel*>(QStringLiteral("aboutIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QSize(96, 96));

    struct Case {
        const char* name;
        QString title;
        QUrl url;
    };
    const QString page = productPageURL(application.bundle());
    const Case links[] = {
        {"aboutWebsite", websiteBaseURL.toString(), QUrl(websiteBaseURL.toString())},
        {"aboutSupport", AppStrings::aboutSupport(), QUrl(page + QStringLiteral("/support.html"))},
        {"aboutPrivacy", AppStrings::aboutPrivacy(), QUrl(page + QStringLiteral("/privacy.html"))},
    };
    for (const Case& c : links) {
        SCOPED_TRACE(c.name);
        auto* link = about->findChild<LinkButton*>(QLatin1String(c.name));
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->text(), c.title);
        // Emptied before each click, so that the single address found afterwards belongs to the
        // link being tested.
        opened.clear();
        link->click();
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0], c.url);
    }
}

// The window is made directly, with an empty bundle, because makeApp() would fill in a name and
// version. The name then falls back to "App", and both the version and the build number to an em
// dash.
TEST_F(AppFixture, AboutWithoutVersionKeysShowsDashes)
{
    AboutWindow about(BundleInfo{}, [](const QUrl&) { return true; });
    EXPECT_EQ(about.windowTitle(), AppStrings::aboutWindowTitle(QStringLiteral("App")));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("aboutVersion"))->text(),
              AppStrings::aboutVersion(QStringLiteral("\u2014"), QStringLiteral("\u2014")));
}

// Covers requests that reach an application already running. A file opens a window, the same file
// again adds none, and the flag alone asks for the file chooser.
TEST_F(AppFixture, LaterLaunchRequests)
{
    StratavueApp& application = makeApp();
    application.launch({});
    const QString file = makeFile(QStringLiteral("forwarded.gcode"));
    application.handle(InstanceRequest{{file}, false});
    EXPECT_NE(application.documents().windowFor(file), nullptr);
    application.handle(InstanceRequest{{file}, false});
    EXPECT_EQ(application.documents().documentWindows().size(), 1);

    int panels = 0;
    // Replaces the file dialog with a counter. The empty list it returns is the answer of a user
    // who cancels, so no document may appear.
    application.documents().setFileChooser([&panels](QWidget*) {
        ++panels;
        return QStringList{};
    });
    application.handle(InstanceRequest{{}, true});
    // Gives the event loop a turn before counting, in case the chooser is opened from a queued
    // call and not within handle().
    QCoreApplication::processEvents();
    EXPECT_EQ(panels, 1);
    // Neither an empty request nor the panel creates an untitled document.
    application.handle(InstanceRequest{});
    EXPECT_EQ(application.documents().documentWindows().size(), 1);
}

TEST_F(AppFixture, ReplayingTheOnboardingReopensTheWelcomeWindow)
{
    // Marked as seen beforehand, so that the introduction found below can only be the work of the
    // button and not of a first run.
    store.settings->setValue(QLatin1String(WelcomeWindow::onboardingKey), true);
    StratavueApp& application = makeApp();
    SettingsWindow* settings = application.showSettingsWindow();

    // Welcome window closed: it opens, showing the onboarding.
    settings->generalTab()->onboardingButton()->click();
    ASSERT_NE(application.welcomeWindow(), nullptr);
    EXPECT_TRUE(application.welcomeWindow()->isVisible());
    EXPECT_TRUE(application.welcomeWindow()->isShowingOnboarding());
    // The button also has to clear the stored mark, not just switch the page that is showing.
    EXPECT_FALSE(store.settings->value(QLatin1String(WelcomeWindow::onboardingKey)).toBool());

    // Finished, then asked again while open: the same window switches back.
    application.welcomeWindow()->findChild<QPushButton*>(QStringLiteral("onboardingSkip"))->click();
    EXPECT_FALSE(application.welcomeWindow()->isShowingOnboarding());
    WelcomeWindow* open = application.welcomeWindow();
    settings->generalTab()->onboardingButton()->click();
    EXPECT_EQ(application.welcomeWindow(), open);
    EXPECT_TRUE(open->isShowingOnboarding());
}

// Compares addresses before and after windows that use these objects are opened: a second settings
// or journal object could hold values that differ from the first.
TEST_F(AppFixture, SettingsAndJournalAreMadeOnce)
{
    StratavueApp& application = makeApp();
    StudioSettings* settings = &application.settings();
    PrintJournal* journal = &application.journal();
    application.showSettingsWindow();
    application.showJournalWindow();
    EXPECT_EQ(&application.settings(), settings);
    EXPECT_EQ(&application.journal(), journal);
    EXPECT_EQ(application.showSettingsWindow(), application.settingsWindow());
}

TEST_F(AppFixture, ASettingsFileReadInPartIsKeptAndToldOnce)
{
    // The quote opened for studio.plate is not closed, so the lines from there on cannot be read
    // as they were meant, while the price before it can.
    const QByteArray damaged = "[General]\ncost.spoolPrice=31.5\nstudio.plate=\"smoothPEI\nlive.printers=[]\n";
    store.file.writeRaw(damaged);
    // Opened anew so that the settings are read from the damaged text just written. This has to
    // come before makeApp(), since the rescue outcome is read as soon as the application is built.
    store.settings = store.file.open();
    StratavueApp& application = makeApp();
    const QString copy = store.file.path() + QStringLiteral(".bak");
    EXPECT_EQ(application.settingsRescue().outcome, SettingsFileRescue::Outcome::copied);
    EXPECT_EQ(application.settingsRescue().copyPath, copy);

    application.launch({});
    auto* notice = application.welcomeWindow()->findChild<QMessageBox*>(QStringLiteral("settingsRescueNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), AppStrings::settingsFileSetAside(copy));
    EXPECT_EQ(notice->windowTitle(), AppStrings::settingsFileSetAsideTitle());
    notice->accept();
    // The accepted notice is destroyed by a deferred deletion, which is not otherwise guaranteed
    // to have happened when the test goes on. Sending it by hand keeps the last check from finding
    // the old notice and taking it for a second one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Whatever the application writes now, the file as it was stays in its copy.
    application.settings().setAnalyzesOnOpen(false);
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Compared byte for byte after a setting has been changed, so the copy must be the damaged
    // file itself and not a repaired or rewritten version.
    EXPECT_EQ(kept.readAll(), damaged);

    // The same application is launched a second time, so what is checked is that the notice is not
    // repeated within one session.
    application.launch({});
    EXPECT_EQ(application.welcomeWindow()->findChild<QMessageBox*>(QStringLiteral("settingsRescueNotice")), nullptr)
        << "told once";
}

// A file asked for at launch opens at once on the first run too; once it is read, the
// introduction comes in front of it, once (a document opened later is not hidden by it again),
// until it is done or skipped, and not at later launches.
TEST_F(AppFixture, AFileAskedForOpensAtOnceBesideTheIntroduction)
{
    struct Case {
        const char* name;
        bool introduction; // whether the welcome window shows it
    };
    // One store for both launches: the second is the first one's next.
    for (const Case& c : {Case{"first run", true}, Case{"the launch after", false}}) {
        SCOPED_TRACE(c.name);
        const QString file = makeFile(QStringLiteral("exemple.gcode"));
        StratavueApp& application = makeApp();
        application.launch({file});
        // Lets pending window activations through before the front window is read, as activation
        // arrives as an event.
        QCoreApplication::processEvents();
        WelcomeWindow* welcome = application.welcomeWindow();
        ASSERT_NE(welcome, nullptr);
        EXPECT_TRUE(welcome->isVisible());
        EXPECT_EQ(welcome->isShowingOnboarding(), c.introduction);
        ASSERT_EQ(application.documents().documentWindows().size(), 1);
        DocumentWindow* document = application.documents().documentWindows().first();
        EXPECT_EQ(QApplication::activeWindow(), document) << "the file, at once";
        // The introduction waits for the document to be read, so the front window is checked once
        // before this point and once after it.
        ASSERT_TRUE(test::waitUntil(
            [&] { return document->session().document().phase().kind == DocumentViewModel::Phase::Kind::ready; }));
        QCoreApplication::processEvents();
        // The cast gives both branches the common type QWidget*, which the compiler would not find
        // by itself for two different window classes.
        EXPECT_EQ(QApplication::activeWindow(), c.introduction ? static_cast<QWidget*>(welcome) : document);
        if (c.introduction) {
            // Offered once: the next document comes in front and stays there.
            const QString another = makeFile(QStringLiteral("autre.gcode"));
            application.documents().openDocument(another);
            ASSERT_EQ(application.documents().documentWindows().size(), 2);
            DocumentWindow* second = application.documents().documentWindows().last();
            ASSERT_TRUE(test::waitUntil(
                [&] { return second->session().document().phase().kind == DocumentViewModel::Phase::Kind::ready; }));
            QCoreApplication::processEvents();
            EXPECT_EQ(QApplication::activeWindow(), second);
            EXPECT_TRUE(welcome->isShowingOnboarding());
            // Skipping also records the introduction as seen in the shared store. The second round
            // depends on it: nothing else here makes that round a later launch.
            welcome->findChild<QPushButton*>(QStringLiteral("onboardingSkip"))->click();
            EXPECT_FALSE(welcome->isShowingOnboarding());
            EXPECT_EQ(application.documents().documentWindows().size(), 2) << "nothing opened twice";
        }
        // The second round needs an application that starts from the store as the first one left
        // it.
        app.reset();
    }
}

// On a first run with a file, the introduction done with, skipped or finished on its last page,
// gives the front back to the document asked for: the welcome window is not what was opened.
TEST_F(AppFixture, TheIntroductionDoneWithGivesTheFrontBackToTheFileAskedFor)
{
    // The first button leaves from the opening page; the second is reached on the last page by
    // going through the others.
    for (const char* button : {"onboardingSkip", "onboardingStart"}) {
        SCOPED_TRACE(button);
        // The round before ended the introduction and so marked it as seen; removing the mark
        // makes this one a first run again.
        store.settings->remove(QLatin1String(WelcomeWindow::onboardingKey));
        StratavueApp& application = makeApp();
        application.launch({makeFile(QStringLiteral("exemple.gcode"))});
        WelcomeWindow* welcome = application.welcomeWindow();
        ASSERT_NE(welcome, nullptr);
        ASSERT_EQ(application.documents().documentWindows().size(), 1);
        DocumentWindow* document = application.documents().documentWindows().first();
        // The introduction comes to the front after the file has been read. Ending it earlier
        // would leave nothing to give back, as the document would still be in front.
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == welcome; }));
        ASSERT_TRUE(welcome->isShowingOnboarding());

        auto* next = welcome->findChild<QPushButton*>(QStringLiteral("onboardingNext"));
        ASSERT_NE(next, nullptr);
        // A string_view compares the characters; comparing the two char pointers would depend on
        // whether equal literals share an address.
        if (std::string_view(button) == "onboardingStart") {
            // The Next button is hidden on the last page, and that is what ends the loop. An
            // introduction that kept the button visible there would keep the test going round.
            while (next->isVisible())
                next->click();
        }
        auto* end = welcome->findChild<QPushButton*>(QLatin1String(button));
        ASSERT_NE(end, nullptr);
        ASSERT_TRUE(end->isVisible());
        end->click();
        EXPECT_FALSE(welcome->isShowingOnboarding());
        EXPECT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == document; }))
            << "the file asked for is in front";
        EXPECT_TRUE(welcome->isVisible()) << "the welcome window stays, behind";
        app.reset();
    }
}

namespace {

// Sets environment variables for the life of the object, then puts back what was there.
class ScopedEnvironment {
public:
    // Has to be written out, because declaring the copy constructor, even as deleted, suppresses
    // the implicit default constructor.
    ScopedEnvironment() = default;
    // Not copyable, as a second object would put the saved values back a second time, perhaps over
    // newer ones.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment()
    {
        // Goes backwards so that a name set twice ends with its oldest value. If X was "a" and is
        // set to "b" and then "c", the saved values are "a" and "b"; restoring "b" first and "a"
        // last leaves "a".
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            // An empty optional means that the variable did not exist, so it is removed; one that
            // existed but was empty is put back as empty.
            if (it->second)
                qputenv(it->first, *it->second);
            else
                qunsetenv(it->first);
        }
    }

    // Saves the present value before overwriting it. The name is kept as a pointer, not copied, so
    // it has to outlive this object; string literals do.
    void set(const char* name, const QByteArray& value)
    {
        saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, value);
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

// Creates the missing parent folders, then the file. The ASSERT macros require a void function and
// leave only this one, so a failure is recorded but the caller carries on.
void writeFile(const QString& path, const QByteArray& contents, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(contents), contents.size());
    // Closed so that the contents are written out before another reader, or the shell running the
    // script, opens the file.
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

} // namespace

// The real start-up asks the desktop whether to spare animations: on KDE the answer is read from
// kdeglobals at once, within the application's construction, and reaches a whole application; on
// GNOME it comes later, from gsettings. Whatever the desktop and its setting, the application
// starts, and its windows, the ones open and the ones made later, follow the setting.
TEST_F(AppFixture, StartsOnEveryDesktopAndFollowsItsAnimationSetting)
{
    struct Case {
        const char* name;
        QByteArray desktop;    // XDG_CURRENT_DESKTOP
        QByteArray kdeGlobals; // the user's kdeglobals; empty: none
        bool reduces;
    };
    // Among the KDE rows only a factor that really reads as zero reduces motion. Qt's number
    // conversions return 0 for text they cannot read, so the empty and garbage rows check that
    // this is not taken for the user's zero. The last row has a zero in kdeglobals but names no
    // desktop, so the file must not count.
    const Case cases[] = {
        {"KDE without animations", "KDE", "[KDE]\nAnimationDurationFactor=0\n", true},
        {"KDE with faster animations", "KDE", "[General]\nfoo=1\n[KDE]\nAnimationDurationFactor=0.5\n", false},
        {"KDE at the usual speed", "KDE", "[KDE]\nAnimationDurationFactor=1\n", false},
        {"KDE with an empty factor", "KDE", "[KDE]\nAnimationDurationFactor=\n", false},
        {"KDE with a factor of garbage", "KDE", "[KDE]\nAnimationDurationFactor=\xff\xfe lent\n", false},
        {"GNOME without animations", "GNOME", "", true},
        {"no desktop named", "", "[KDE]\nAnimationDurationFactor=0\n", false},
    };
    store.settings->setValue(QLatin1String(WelcomeWindow::onboardingKey), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the environment object, so it is destroyed after it: the variables are
        // put back before the folder they point to is removed.
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        if (!c.kdeGlobals.isEmpty())
            writeFile(home.filePath(QStringLiteral("config/kdeglobals")), c.kdeGlobals);
        // GNOME's setting, as its own program says it; no settings portal on a bus that is not there.
        writeFile(home.filePath(QStringLiteral("bin/gsettings")), "#!/bin/sh\necho false\n", true);
        // The variables have to be in place before the application is constructed, because the KDE
        // setting is read during construction.
        ScopedEnvironment environment;
        environment.set("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        environment.set("XDG_CURRENT_DESKTOP", c.desktop);
        // The temporary folder comes first so that its gsettings is found before an installed one,
        // and the rest of the path is kept. The script is there in every row and says that
        // animations are off, so the KDE rows expecting false also show that its answer is not
        // used on KDE.
        environment.set("PATH", QFile::encodeName(home.filePath(QStringLiteral("bin"))) + ':' + qgetenv("PATH"));
        environment.set("DBUS_SESSION_BUS_ADDRESS",
                        "unix:path=" + QFile::encodeName(home.filePath(QStringLiteral("no-bus"))));

        StratavueApp::Environment start = test::temporaryEnvironment(store, keys); // the desktop decides
        app = std::make_unique<StratavueApp>(start);
        // Launched before the answer is waited for, so that on GNOME the welcome window can
        // already be open when it arrives and has to be updated, not just built with the right
        // value.
        app->launch({});
        auto* motion = app->findChild<DesktopMotion*>();
        ASSERT_NE(motion, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return motion->isAnswered(); }));
        EXPECT_EQ(motion->reducesMotion(), c.reduces);
        EXPECT_EQ(app->reducesMotion(), c.reduces);
        ASSERT_NE(app->welcomeWindow()->dropZone(), nullptr);
        EXPECT_EQ(app->welcomeWindow()->dropZone()->reducesMotion(), c.reduces) << "the window open at the answer";

        DocumentWindow* window = app->documents().openDocument(makeFile(QStringLiteral("mouvement.gcode")));
        ASSERT_NE(window, nullptr);
        // The player's controls are not necessarily there when openDocument() returns, so they are
        // waited for before their timeline is read.
        ASSERT_TRUE(test::waitUntil([&] { return window->workspace()->playerChrome() != nullptr; }));
        EXPECT_EQ(window->workspace()->playerChrome()->transportBar()->timeline()->reducesMotion(), c.reduces)
            << "a window made after the answer";
        // Ends the application while its temporary folder and variables still exist; both go at
        // the end of the round.
        app.reset();
    }
}

// Something at the settings file's name that is not a regular file: Qt's reading of a FIFO would
// wait for good, and neither a FIFO nor a folder takes settings. It is left where it is; the
// application starts on the defaults, says so once, and writes nothing through it. At a shared
// file Qt reads beside the user's, it is passed over, and the user's own settings are read.
TEST_F(AppFixture, ASettingsFileThatIsNotAFileIsLeftAsItIsAndToldOnce)
{
    struct Case {
        const char* name;
        const char* at; // within the configuration folder
        // Puts the obstacle in place at the given path and tells whether that worked, so a round
        // stops if its obstacle could not be made.
        std::function<bool(const QString& path)> lay;
        bool damaged; // whether the user's own file is the one
    };
    const auto fifo = [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; };
    // The folder gets a file of its own, so that a later listing can show whether anything was
    // added or removed. mkpath() has to come first in the chain, as the file cannot be opened
    // before its folder exists; 4 is the length of "kept".
    const auto folder = [](const QString& path) {
        QFile kept(QDir(path).filePath(QStringLiteral("notes.txt")));
        return QDir().mkpath(path) && kept.open(QIODevice::WriteOnly) && kept.write("kept") == 4;
    };
    // The first two rows block the user's own file. In the third the obstacle is at the shared
    // file and the user's file is sound, and the last lays nothing, as the ordinary case to
    // compare with.
    const Case cases[] = {
        {"a FIFO", "orvalent/Stratavue.conf", fifo, true},
        {"a folder", "orvalent/Stratavue.conf", folder, true},
        {"a FIFO at the organization's shared file", "orvalent.conf", fifo, false},
        {"a regular file", "orvalent/Stratavue.conf", [](const QString&) { return true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString config = home.filePath(QStringLiteral("config"));
        const QString own = QDir(config).filePath(QStringLiteral("orvalent/Stratavue.conf"));
        const QString laid = QDir(config).filePath(QLatin1String(c.at));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(laid).path()));
        if (!c.damaged)
            writeFile(own, "[General]\nhasSeenOnboarding=true\n");
        ASSERT_TRUE(c.lay(laid));
        // Gives the file type bits of the mode, or 0 if nothing is there. stat() does not open
        // what it looks at, so it returns at once even on a FIFO that nobody writes to.
        const auto kind = [](const QString& path) {
            struct stat status {};
            return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & S_IFMT : 0;
        };
        // Taken before the application starts, to be compared once settings have been written.
        const auto laidKind = kind(laid);
        ScopedEnvironment environment;
        environment.set("XDG_CONFIG_HOME", QFile::encodeName(config));

        StratavueApp::Environment start = test::temporaryEnvironment(store, keys);
        start.store = nullptr; // the user's settings, as the application opens them
        app = std::make_unique<StratavueApp>(start);
        if (c.damaged) {
            EXPECT_EQ(app->settingsRescue().outcome, SettingsFileRescue::Outcome::notAFile);
            EXPECT_EQ(app->settingsRescue().leftPath, own);
            // The settings of this session have to go to another file, whose folder is expected to
            // be gone after the application ends.
            EXPECT_NE(app->store().fileName(), own);
        } else {
            EXPECT_EQ(app->settingsRescue().outcome, SettingsFileRescue::Outcome::clean);
            // Qt's own file for these names: the application reads the file that Qt would.
            ASSERT_EQ(app->store().fileName(), own);
        }
        // The file written above says true, so reading it gives true in the rows where it is
        // intact; where it is blocked the default, false, has to appear.
        EXPECT_EQ(app->settings().hasSeenOnboarding(), !c.damaged) << "the defaults, or the user's settings";

        // Told over the window in front: the file asked for, opened at once.
        app->launch({makeFile(QStringLiteral("reglages.gcode"))});
        ASSERT_EQ(app->documents().documentWindows().size(), 1);
        DocumentWindow* document = app->documents().documentWindows().first();
        auto* notice = document->findChild<QMessageBox*>(QStringLiteral("settingsRescueNotice"));
        EXPECT_EQ(app->welcomeWindow()->findChild<QMessageBox*>(QStringLiteral("settingsRescueNotice")), nullptr);
        if (c.damaged) {
            ASSERT_NE(notice, nullptr);
            EXPECT_EQ(notice->windowTitle(), AppStrings::settingsFileNotAFileTitle());
            EXPECT_EQ(notice->text(), AppStrings::settingsFileNotAFile(own));
            notice->accept();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            EXPECT_EQ(notice, nullptr);
        }

        // Settings changed and written: never through what was laid, which stays as it was.
        app->settings().setAnalyzesOnOpen(false);
        // QSettings holds changes back and writes them later; syncing forces the write now, so
        // that the status and the state of the obstacle are read after it.
        app->store().sync();
        EXPECT_EQ(app->store().status(), QSettings::NoError);
        EXPECT_FALSE(app->settings().analyzesOnOpen());
        // A save that put a new file in place of the FIFO or the folder would succeed without an
        // error, yet the type would then be that of a regular file.
        EXPECT_EQ(kind(laid), laidKind);
        if (c.name == std::string_view("a folder")) {
            // Hidden entries are included, so a temporary or lock file left in the folder would be
            // noticed too.
            EXPECT_EQ(QDir(laid).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                      QStringList{QStringLiteral("notes.txt")});
        }
        app->launch({});
        EXPECT_EQ(app->welcomeWindow()->findChild<QMessageBox*>(QStringLiteral("settingsRescueNotice")), nullptr)
            << "told once";
        EXPECT_EQ(document->findChild<QMessageBox*>(QStringLiteral("settingsRescueNotice")), nullptr) << "told once";
        // Copied before the reset, since the store belongs to the application and cannot be asked
        // for its name afterwards.
        const QString sessionFile = app->store().fileName();
        app.reset();
        if (c.damaged) {
            EXPECT_FALSE(QFileInfo::exists(QFileInfo(sessionFile).path())) << "this session's settings go with it";
        }
    }
}

// A window larger than its screen opens within the screen's available area, frame included.
TEST(ScreenPlacement, AWindowLargerThanTheScreenFitsWithinIt)
{
    // This test has no fixture, and a QWidget cannot be constructed before a QApplication exists.
    test::ensureApplication();
    QWidget window;
    const QRect area = window.screen()->availableGeometry();
    struct Case {
        const char* name;
        QSize size;
    };
    // The first size exceeds the available area by 400 by 300 pixels whatever the screen, so the
    // window has to be shrunk; the second has to keep its size where there is ample room.
    for (const Case& c : {Case{"larger", area.size() + QSize(400, 300)}, Case{"smaller", QSize(640, 480)}}) {
        SCOPED_TRACE(c.name);
        window.resize(c.size);
        placeWithinScreen(&window);
        EXPECT_LE(window.width(), area.width());
        EXPECT_LE(window.height(), area.height());
        EXPECT_TRUE(area.contains(QRect(window.pos(), window.size()))) << "placed within the area";
        // The size is compared only when the request is under half the area's width. The larger
        // case does not get here, and 640 is compared from an area wider than 1280 upwards.
        if (c.size.width() < area.width() / 2) {
            EXPECT_EQ(window.size(), c.size) << "a window that fits keeps its size";
        }
    }
}

// The desktop's animation setting, read once by the application, reaches the animated widgets of
// a document window: the timeline's bubble and the score ring.
TEST_F(AppFixture, ReducedMotionReachesEveryAnimatedWidget)
{
    // Both values are tried, because a widget that ignored the setting would still agree with one
    // of them by its default.
    for (const bool reduces : {true, false}) {
        SCOPED_TRACE(reduces);
        store.settings->setValue(QLatin1String(WelcomeWindow::onboardingKey), true);
        StratavueApp::Environment environment = test::temporaryEnvironment(store, keys);
        // Given directly in the environment, so the result does not depend on the desktop the
        // tests run on.
        environment.reducesMotion = reduces;
        app = std::make_unique<StratavueApp>(environment);
        DocumentWindow* window = app->documents().openDocument(makeFile(QStringLiteral("mouvement.gcode")));
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return window->workspace()->playerChrome() != nullptr; }));
        EXPECT_EQ(window->workspace()->playerChrome()->transportBar()->timeline()->reducesMotion(), reduces);
        // The inspector and its score ring may appear after the document opens, and one after the
        // other, so each attempt looks both up again and tests the inspector for null before
        // searching it.
        ASSERT_TRUE(test::waitUntil([&] {
            InspectorView* inspector = window->workspace()->inspector();
            return inspector != nullptr && inspector->findChild<ScoreRing*>() != nullptr;
        }));
        EXPECT_EQ(window->workspace()->inspector()->findChild<ScoreRing*>()->reduceMotion(), reduces);
        // Without a launch() the welcome window has to be asked for explicitly before its drop
        // zone can be read.
        app->showWelcomeWindow();
        ASSERT_NE(app->welcomeWindow()->dropZone(), nullptr);
        EXPECT_EQ(app->welcomeWindow()->dropZone()->reducesMotion(), reduces);
        app.reset();
    }
}
