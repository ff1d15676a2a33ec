#include "Stratavue/About/AboutStrings.h"
#include "Stratavue/About/AboutWindow.h"
#include "Stratavue/Analysis/ScoreRing.h"
#include "Stratavue/App/StratavueApp.h"
#include "Stratavue/App/StratavueAppStrings.h"
#include "Stratavue/Comparison/ComparisonWindow.h"
#include "Stratavue/Components/ScreenPlacement.h"
#include "Stratavue/Desktop/LinkButton.h"
#include "Stratavue/Documents/DocumentController.h"
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Documents/DocumentWorkspace.h"
#include "Stratavue/Inspector/InspectorView.h"
#include "Stratavue/Journal/JournalWindow.h"
#include "Stratavue/Model/AppStrings.h"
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
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace stratavue;

namespace {

// An application on a temporary store, key store, journal and browser.
struct AppFixture : ::testing::Test {
    test::TemporaryStore store;
    InMemoryKeyStore keys;
    QList<QUrl> opened;
    std::unique_ptr<StratavueApp> app;

    StratavueApp& makeApp()
    {
        StratavueApp::Environment environment = test::temporaryEnvironment(store, keys);
        environment.opener = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        BundleInfo bundle;
        bundle.identifier = QStringLiteral("com.orvalent.stratavue");
        bundle.name = QStringLiteral("Stratavue");
        bundle.shortVersion = QStringLiteral("2.3");
        bundle.buildNumber = QStringLiteral("417");
        environment.bundle = bundle;
        app = std::make_unique<StratavueApp>(environment);
        return *app;
    }

    QString makeFile(const QString& name)
    {
        QFile file(store.path(name));
        file.open(QIODevice::WriteOnly);
        file.write("G1 X1 Y1 E1\n");
        return QFileInfo(file.fileName()).canonicalFilePath();
    }

    static QStringList menuTitles(QMainWindow* window)
    {
        QStringList titles;
        for (QAction* action : window->menuBar()->actions())
            titles.append(action->text());
        return titles;
    }

    static QList<QAction*> menuActions(QMainWindow* window, int menu)
    {
        return window->menuBar()->actions().at(menu)->menu()->actions();
    }
};

} // namespace

TEST_F(AppFixture, LaunchBehaviour)
{
    struct Case {
        const char* name;
        std::optional<QString> launch; // stored "studio.launch"
        bool recentExists;
        bool recentListed;
        bool fileOnCommandLine;
        int expectedDocuments;
        bool expectRecentOpen;
    };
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
        store.settings->clear();
        // Later launches: the introduction was seen on the first one.
        store.settings->setValue(QLatin1String(WelcomeWindow::onboardingKey), true);
        const QString recent = makeFile(QStringLiteral("recent.gcode"));
        const QString given = makeFile(QStringLiteral("given.gcode"));
        if (c.launch)
            store.settings->setValue(QStringLiteral("studio.launch"), *c.launch);
        if (c.recentListed)
            store.settings->setValue(QLatin1String(DocumentController::recentKey), QStringList{recent});
        if (!c.recentExists)
            QFile::remove(recent);

        StratavueApp& application = makeApp();
        application.launch(c.fileOnCommandLine ? QStringList{given} : QStringList{});

        ASSERT_NE(application.welcomeWindow(), nullptr);
        EXPECT_TRUE(application.welcomeWindow()->isVisible());
        EXPECT_EQ(application.documents().documentWindows().size(), c.expectedDocuments);
        EXPECT_EQ(application.documents().windowFor(recent) != nullptr, c.expectRecentOpen);
        if (c.fileOnCommandLine) {
            EXPECT_NE(application.documents().windowFor(given), nullptr);
        }
        app.reset();
    }
}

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
    EXPECT_EQ(about->minimumSize(), about->maximumSize());
    EXPECT_EQ(about->width(), AboutWindow::contentWidth);
    EXPECT_EQ(about->windowTitle(), AppStrings::aboutWindowTitle(QStringLiteral("Stratavue")));
    EXPECT_EQ(application.openWindow(QStringLiteral("about")), about);
}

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

TEST_F(AppFixture, ApplicationKeysWorkFromTheAboutAndSettingsWindows)
{
    StratavueApp& application = makeApp();
    struct Case {
        const char* name;
        QWidget* (*show)(StratavueApp&);
    };
    const Case cases[] = {
        {"about", [](StratavueApp& a) -> QWidget* { return a.showAboutWindow(); }},
        {"settings", [](StratavueApp& a) -> QWidget* { return a.showSettingsWindow(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete application.journalWindow();
        QWidget* window = c.show(application);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_J, Qt::ControlModifier);
        ASSERT_NE(application.journalWindow(), nullptr) << "Ctrl+J opens the journal";
        EXPECT_TRUE(application.journalWindow()->isVisible());
    }
    // Ctrl+, from the About window brings the settings forward.
    application.settingsWindow()->close();
    QWidget* about = application.showAboutWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    QTest::keyClick(about, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(application.settingsWindow()->isVisible());
    for (QAction* action : {application.openAction(), application.quitAction(), application.aboutAction()}) {
        EXPECT_TRUE(application.aboutWindow()->actions().contains(action));
        EXPECT_TRUE(application.settingsWindow()->actions().contains(action));
    }
}

TEST_F(AppFixture, OneComparisonWindowPerPair)
{
    StratavueApp& application = makeApp();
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
    EXPECT_EQ(pair.identifier(), QStringLiteral("/p/a%20b.gcode|/p/c.gcode"));
    EXPECT_EQ(ComparisonRequest::fromJson(pair.toJson()), pair);
    EXPECT_FALSE(ComparisonRequest::fromJson(QJsonObject{{QStringLiteral("left"), 3}}));
}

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
        ASSERT_EQ(menuTitles(window).size(), 6);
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
        emit menu->aboutToShow();
        QList<QAction*> documents;
        for (QAction* action : menu->actions()) {
            if (action->objectName() == QLatin1String("windowMenuDocument"))
                documents.append(action);
        }
        ASSERT_EQ(documents.size(), 2);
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
    emit menu->aboutToShow();
    int listed = 0;
    for (QAction* action : menu->actions())
        listed += action->objectName() == QLatin1String("windowMenuDocument") ? 1 : 0;
    EXPECT_EQ(listed, 1);
}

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

TEST_F(AppFixture, AboutWindowFields)
{
    StratavueApp& application = makeApp();
    AboutWindow* about = application.showAboutWindow();
    auto label = [about](const char* name) {
        auto* found = about->findChild<QLabel*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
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
        opened.clear();
        link->click();
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0], c.url);
    }
}

TEST_F(AppFixture, AboutWithoutVersionKeysShowsDashes)
{
    AboutWindow about(BundleInfo{}, [](const QUrl&) { return true; });
    EXPECT_EQ(about.windowTitle(), AppStrings::aboutWindowTitle(QStringLiteral("App")));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("aboutVersion"))->text(),
              AppStrings::aboutVersion(QStringLiteral("\u2014"), QStringLiteral("\u2014")));
}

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
    application.documents().setFileChooser([&panels](QWidget*) {
        ++panels;
        return QStringList{};
    });
    application.handle(InstanceRequest{{}, true});
    QCoreApplication::processEvents();
    EXPECT_EQ(panels, 1);
    // Neither an empty request nor the panel creates an untitled document.
    application.handle(InstanceRequest{});
    EXPECT_EQ(application.documents().documentWindows().size(), 1);
}

TEST_F(AppFixture, ReplayingTheOnboardingReopensTheWelcomeWindow)
{
    store.settings->setValue(QLatin1String(WelcomeWindow::onboardingKey), true);
    StratavueApp& application = makeApp();
    SettingsWindow* settings = application.showSettingsWindow();

    // Welcome window closed: it opens, showing the onboarding.
    settings->generalTab()->onboardingButton()->click();
    ASSERT_NE(application.welcomeWindow(), nullptr);
    EXPECT_TRUE(application.welcomeWindow()->isVisible());
    EXPECT_TRUE(application.welcomeWindow()->isShowingOnboarding());
    EXPECT_FALSE(store.settings->value(QLatin1String(WelcomeWindow::onboardingKey)).toBool());

    // Finished, then asked again while open: the same window switches back.
    application.welcomeWindow()->findChild<QPushButton*>(QStringLiteral("onboardingSkip"))->click();
    EXPECT_FALSE(application.welcomeWindow()->isShowingOnboarding());
    WelcomeWindow* open = application.welcomeWindow();
    settings->generalTab()->onboardingButton()->click();
    EXPECT_EQ(application.welcomeWindow(), open);
    EXPECT_TRUE(open->isShowingOnboarding());
}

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
    const QByteArray damaged = "[General]\ncost.spoolPrice=31.5\nstudio.plate=\"smoothPEI\nlive.printers=[]\n";
    store.file.writeRaw(damaged);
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Whatever the application writes now, the file as it was stays in its copy.
    application.settings().setAnalyzesOnOpen(false);
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);

    application.launch({});
    EXPECT_EQ(application.welcomeWindow()->findChild<QMessageBox*>(QStringLiteral("settingsRescueNotice")), nullptr)
        << "told once";
}

// On the first run a file given at launch waits for the introduction, which a newcomer sees
// first, and opens once it is done; once the introduction was seen, the file opens at once.
TEST_F(AppFixture, TheIntroductionComesFirstOnTheFirstRun)
{
    struct Case {
        const char* name;
        bool seenIntroduction;
    };
    for (const Case& c : {Case{"first run", false}, Case{"later runs", true}}) {
        SCOPED_TRACE(c.name);
        store.settings->clear();
        if (c.seenIntroduction)
            store.settings->setValue(QLatin1String(WelcomeWindow::onboardingKey), true);
        const QString file = makeFile(QStringLiteral("exemple.gcode"));
        StratavueApp& application = makeApp();
        application.launch({file});
        QCoreApplication::processEvents();
        WelcomeWindow* welcome = application.welcomeWindow();
        ASSERT_NE(welcome, nullptr);
        EXPECT_EQ(welcome->isShowingOnboarding(), !c.seenIntroduction);
        EXPECT_EQ(application.documents().documentWindows().size(), c.seenIntroduction ? 1 : 0);
        if (!c.seenIntroduction) {
            EXPECT_EQ(QApplication::activeWindow(), welcome);
            application.settings().setHasSeenOnboarding(true);
            QCoreApplication::processEvents();
            EXPECT_EQ(application.documents().documentWindows().size(), 1);
        }
        ASSERT_EQ(application.documents().documentWindows().size(), 1);
        EXPECT_EQ(QApplication::activeWindow(), application.documents().documentWindows().first());
        app.reset();
    }
}

// A window larger than its screen opens within the screen's available area, frame included.
TEST(ScreenPlacement, AWindowLargerThanTheScreenFitsWithinIt)
{
    test::ensureApplication();
    QWidget window;
    const QRect area = window.screen()->availableGeometry();
    struct Case {
        const char* name;
        QSize size;
    };
    for (const Case& c : {Case{"larger", area.size() + QSize(400, 300)}, Case{"smaller", QSize(640, 480)}}) {
        SCOPED_TRACE(c.name);
        window.resize(c.size);
        placeWithinScreen(&window);
        EXPECT_LE(window.width(), area.width());
        EXPECT_LE(window.height(), area.height());
        EXPECT_TRUE(area.contains(QRect(window.pos(), window.size()))) << "placed within the area";
        if (c.size.width() < area.width() / 2) {
            EXPECT_EQ(window.size(), c.size) << "a window that fits keeps its size";
        }
    }
}

// The desktop's animation setting, read once by the application, reaches the animated widgets of
// a document window: the timeline's bubble and the score ring.
TEST_F(AppFixture, ReducedMotionReachesEveryAnimatedWidget)
{
    for (const bool reduces : {true, false}) {
        SCOPED_TRACE(reduces);
        store.settings->setValue(QLatin1String(WelcomeWindow::onboardingKey), true);
        StratavueApp::Environment environment = test::temporaryEnvironment(store, keys);
        environment.reducesMotion = reduces;
        app = std::make_unique<StratavueApp>(environment);
        DocumentWindow* window = app->documents().openDocument(makeFile(QStringLiteral("mouvement.gcode")));
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return window->workspace()->playerChrome() != nullptr; }));
        EXPECT_EQ(window->workspace()->playerChrome()->transportBar()->timeline()->reducesMotion(), reduces);
        ASSERT_TRUE(test::waitUntil([&] {
            InspectorView* inspector = window->workspace()->inspector();
            return inspector != nullptr && inspector->findChild<ScoreRing*>() != nullptr;
        }));
        EXPECT_EQ(window->workspace()->inspector()->findChild<ScoreRing*>()->reduceMotion(), reduces);
        app->showWelcomeWindow();
        ASSERT_NE(app->welcomeWindow()->dropZone(), nullptr);
        EXPECT_EQ(app->welcomeWindow()->dropZone()->reducesMotion(), reduces);
        app.reset();
    }
}
