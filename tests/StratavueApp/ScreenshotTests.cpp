#include "Stratavue/App/StratavueApp.h"
#include "Stratavue/About/AboutWindow.h"
#include "Stratavue/Documents/DocumentController.h"
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Documents/WelcomeWindow.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Settings/SettingsWindow.h"

#include "TestApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

using namespace stratavue;

namespace {

// Saves a window's picture among the test artefacts and checks that something was drawn.
void keepPicture(QWidget* window, const QString& name)
{
    QCoreApplication::processEvents();
    const QImage picture = window->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), window->size() * picture.devicePixelRatio());
    // More than one colour: the window is not blank.
    const QRgb first = picture.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < picture.height() && !varied; y += 7) {
        for (int x = 0; x < picture.width() && !varied; x += 7)
            varied = picture.pixel(x, y) != first;
    }
    EXPECT_TRUE(varied) << name.toStdString();
    const QString folder = QStringLiteral(STRATAVUE_ARTIFACTS_DIR "/StratavueApp");
    QDir().mkpath(folder);
    EXPECT_TRUE(picture.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
}

} // namespace

TEST(Screenshots, WelcomeSettingsAndAboutWindows)
{
    test::TemporaryStore store;
    InMemoryKeyStore keys;
    store.settings->setValue(QLatin1String(WelcomeWindow::onboardingKey), true);
    StratavueApp::Environment environment;
    environment.store = store.settings.get();
    environment.keys = &keys;
    environment.journalPath = store.path(QStringLiteral("journal.json"));
    environment.opener = [](const QUrl&) { return true; };
    StratavueApp app(environment);
    app.launch({QStringLiteral(STRATAVUE_FIXTURES_DIR "/cube-prusaslicer-0.2mm.gcode")});
    ASSERT_EQ(app.documents().documentWindows().size(), 1);

    keepPicture(app.welcomeWindow(), QStringLiteral("welcome"));
    keepPicture(app.documents().documentWindows().first(), QStringLiteral("document"));
    SettingsWindow* settings = app.showSettingsWindow();
    for (SettingsPage page : allSettingsPages) {
        settings->selectPage(page);
        keepPicture(settings, QStringLiteral("settings-") + toString(page));
    }
    keepPicture(app.showAboutWindow(), QStringLiteral("about"));
}
