/*
 * Puts the welcome window in its onboarding, start screen and failed-open states and keeps a
 * picture of each, asserting along the way that the state was reached. Each test builds a
 * StratavueApp on temporary stores, hands its settings and document controller to a WelcomeWindow,
 * then shows the window and waits for its exposure before taking pictures. The recent list is
 * written straight into the settings before the window is built, so no document has to be opened
 * first.
 */
#include "Stratavue/App/StratavueApp.h"
#include "Stratavue/Documents/DocumentController.h"
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Welcome/OnboardingView.h"
#include "Stratavue/Welcome/RecentDocumentRow.h"
#include "Stratavue/Welcome/RecentDocumentsList.h"
#include "Stratavue/Welcome/WelcomeWindow.h"

#include "WelcomeTestSupport.h"
#include "tests/support/SettledGrab.h"
#include "tests/support/TestAppEnvironment.h"
#include "tests/support/TestArtifacts.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTest>

namespace stratavue {
namespace {

QString q(const char* text) { return QString::fromUtf8(text); }

// Keeps the window's picture among the test artefacts, named after the platform that drew it.
void keepPicture(QWidget* window, const QString& name)
{
    // Layouts settle over a few turns of the event loop.
    test::keepPicture(test::settledPicture(window), q("StratavueWelcome"),
                      name + QLatin1Char('-') + QGuiApplication::platformName());
}

TEST(WelcomeScreenshots, OnboardingPagesAndStartScreen)
{
    // Locals are destroyed in reverse order, so the store, the keys and the files outlive the
    // application and the window declared after them.
    test::TemporaryStore store;
    InMemoryKeyStore keys;
    test::Files files;
    StratavueApp::Environment environment = test::temporaryEnvironment(store, keys);
    StratavueApp app(environment);

    // Ten recent files, as many as the list keeps, of different ages, the longest name elided.
    const QDateTime now = QDateTime::currentDateTime();
    // The ages are set on the files themselves, because the stored list holds paths and a row
    // takes its date from the file.
    const QStringList recent{
        files.makeModifiedAt(q("support-de-ventilateur-pour-imprimante-avec-buse-de-0,4-mm-version-finale.gcode"),
                             now.addSecs(-3 * 3600)),
        files.makeModifiedAt(q("tour de température PETG.3mf"), now.addDays(-1)),
        files.makeModifiedAt(q("boîtier.stl"), now.addDays(-9)),
        files.makeModifiedAt(q("clip de câble.gcode"), now.addDays(-12)),
        files.makeModifiedAt(q("vase spirale.gcode"), now.addDays(-20)),
        files.makeModifiedAt(q("engrenage 32 dents.gcode"), now.addDays(-31)),
        files.makeModifiedAt(q("support casque.3mf"), now.addDays(-45)),
        files.makeModifiedAt(q("cube de calibration.gcode"), now.addDays(-60)),
        files.makeModifiedAt(q("pied de table.stl"), now.addDays(-90)),
        files.makeModifiedAt(q("boîte à épices.gcode"), now.addDays(-400))};
    // The list as a past session left it (the files are not prints: only their names and dates show).
    QStringList listed;
    // The controller lists canonical paths, with symbolic links resolved. canonicalFilePath() is
    // empty for a missing file, so the files must exist by now.
    for (const QString& path : recent)
        listed.append(QFileInfo(path).canonicalFilePath());
    store.settings->setValue(QLatin1String(DocumentController::recentKey), listed);

    WelcomeWindow::Environment welcomeEnvironment;
    welcomeEnvironment.settings = &app.settings();
    welcomeEnvironment.documents = &app.documents();
    welcomeEnvironment.opener = [](const QUrl&) { return true; };
    welcomeEnvironment.reducesMotion = true;
    WelcomeWindow welcome(welcomeEnvironment);
    welcome.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&welcome));
    ASSERT_TRUE(welcome.isShowingOnboarding());
    // The picture comes before the step, so page 1 is the one the onboarding opens on, and a fifth
    // step follows the last picture.
    for (int page = 1; page <= 5; ++page) {
        keepPicture(&welcome, q("onboarding-%1").arg(page));
        welcome.onboarding()->step(1);
    }
    // The window follows the setting within this call: the assertion comes with no turn of the
    // event loop between.
    app.settings().setHasSeenOnboarding(true);
    ASSERT_FALSE(welcome.isShowingOnboarding());
    keepPicture(&welcome, q("start-screen"));
    welcome.resize(WelcomeWindow::minimumContentSize);
    keepPicture(&welcome, q("start-screen-smallest"));
}

// The alert of a recent document whose file was deleted, over the start screen. On an X server
// the whole screen is kept too: with a window manager, it shows the alert's title bar.
TEST(WelcomeScreenshots, GoneRecentDocumentAlert)
{
    test::TemporaryStore store;
    InMemoryKeyStore keys;
    test::Files files;
    // Stored before the application is built, so the window opens on the start screen.
    store.settings->setValue(QLatin1String(WelcomeWindow::onboardingKey), true);
    StratavueApp::Environment environment = test::temporaryEnvironment(store, keys);
    StratavueApp app(environment);
    const QString gone = files.make(q("support de bobine.gcode"));
    const QString kept = files.make(q("cube de calibration.gcode"));
    // Both canonical paths are taken while the files exist; after the removal below, the first
    // would come out empty.
    store.settings->setValue(QLatin1String(DocumentController::recentKey),
                             QStringList{QFileInfo(gone).canonicalFilePath(), QFileInfo(kept).canonicalFilePath()});
    ASSERT_TRUE(QFile::remove(gone));

    WelcomeWindow::Environment welcomeEnvironment;
    welcomeEnvironment.settings = &app.settings();
    welcomeEnvironment.documents = &app.documents();
    welcomeEnvironment.opener = [](const QUrl&) { return true; };
    welcomeEnvironment.reducesMotion = true;
    welcomeEnvironment.writeError = [](const QString&) {};
    WelcomeWindow welcome(welcomeEnvironment);
    welcome.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&welcome));
    welcome.recentDocumentsList()->rows().at(0)->click();
    // The alert may come after the click has returned, so this polls for it. The pointer is tested
    // first, as there may be no alert yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return welcome.failureAlert() && welcome.failureAlert()->isVisible(); }));
    QMessageBox* alert = welcome.failureAlert();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    keepPicture(alert, q("gone-recent-alert"));
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // The variable ends the picture's name, with bare when it is unset, so runs in different
        // screen modes keep separate pictures.
        test::keepPicture(test::settledScreenGrab(QGuiApplication::primaryScreen()), q("StratavueWelcome"),
                          q("gone-recent-alert-screen-") + qEnvironmentVariable("STRATAVUE_SCREEN_MODE", q("bare")));
    }
    alert->reject();
}

} // namespace
} // namespace stratavue
