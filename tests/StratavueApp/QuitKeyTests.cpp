// Ctrl+Q quits the real application from each sheet of its document window, typed as a user types
// it: through the X server, under a window manager, to the window the manager made active.
#include "Stratavue/Export/ExportStrings.h"
#include "Stratavue/PostMortem/PostMortemStrings.h"
#include "Stratavue/Welcome/WelcomeWindow.h"
#include "tests/StratavueApp/RunningApplication.h"
#include "tests/support/Fixtures.h"
#include "tests/support/SettledGrab.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

using namespace stratavue;

namespace {

// The output of xdotool run with `arguments`, trimmed; empty when it fails.
QString xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QString activeWindowTitle() { return xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}); }

// Waits, at most `seconds`, until the title of the active window satisfies `wanted`.
bool waitForActiveWindow(const std::function<bool(const QString&)>& wanted, int seconds)
{
    QDeadlineTimer deadline(seconds * 1000);
    while (!deadline.hasExpired()) {
        if (wanted(activeWindowTitle()))
            return true;
        QThread::msleep(100);
    }
    return false;
}

void type(const char* keys) { xdotool({QStringLiteral("key"), QString::fromLatin1(keys)}); }

// A step of the way to a sheet: the keys typed, then the title of the window they make active.
struct Step {
    const char* keys;
    std::function<bool(const QString&)> makesActive;
    bool typedUntilShown = false; // a command enabled only once the analysis is done
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

} // namespace

TEST(QuitKeyOnX11, QuitsFromEverySheetOfTheRealApplication)
{
    test::ensureApplication();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (xvfb-run with QT_QPA_PLATFORM=xcb)";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed (tools/install-deps installs it)";
    if (qEnvironmentVariable("STRATAVUE_SCREEN_MODE") != QLatin1String("wm"))
        GTEST_SKIP() << "run under a window manager by tests/support/on-user-screen wm";

    const auto is = [](const QString& title) { return [title](const QString& active) { return active == title; }; };
    const QString exportTitle = AppStrings::exportTitle();
    // The save panel is Qt's own, titled by Qt's translation: any window but the sheet.
    const auto savePanel = [exportTitle](const QString& active) { return !active.isEmpty() && active != exportTitle; };
    const std::vector<Case> cases{
        {"export-options", {{"ctrl+e", is(exportTitle)}}},
        // The export chosen a file for runs in the sheet: its second stage.
        {"export-running", {{"ctrl+e", is(exportTitle)}, {"Return", savePanel}, {"Return", is(exportTitle)}}},
        {"post-mortem", {{"ctrl+alt+p", is(AppStrings::postMortemTitle()), true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunningApplication application(
            {QString::fromStdString(test::fixturePath("bracket-prusaslicer-0.2mm.gcode").string())},
            [](QProcessEnvironment& environment) {
                // Whatever the export writes stays in the private home.
                environment.insert(QStringLiteral("HOME"), environment.value(QStringLiteral("XDG_DATA_HOME")));
                // Not the first launch: the document window, not the welcome's first pages, is in front.
                const QString config =
                    environment.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/orvalent");
                QDir().mkpath(config);
                QFile settings(config + QStringLiteral("/Stratavue.conf"));
                if (settings.open(QIODevice::WriteOnly))
                    settings.write(QByteArray("[General]\n") + WelcomeWindow::onboardingKey + "=true\n");
            });
        ASSERT_TRUE(application.waitUntilShown());
        // The manager activates the document window a little after it shows.
        ASSERT_TRUE(waitForActiveWindow(
            [](const QString& active) { return active.startsWith(QLatin1String("bracket-prusaslicer")); }, 30))
            << activeWindowTitle().toStdString();

        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.keys);
            QDeadlineTimer deadline(120000);
            type(step.keys);
            bool shown = waitForActiveWindow(step.makesActive, 30);
            while (!shown && step.typedUntilShown && !deadline.hasExpired()) {
                type(step.keys);
                shown = waitForActiveWindow(step.makesActive, 5);
            }
            ASSERT_TRUE(shown) << activeWindowTitle().toStdString();
        }
        test::keepPicture(test::settledScreenGrab(QGuiApplication::primaryScreen()), QStringLiteral("StratavueApp"),
                          QStringLiteral("x11-quit-key-") + QLatin1String(c.name));

        type("ctrl+q");
        ASSERT_TRUE(application.process.waitForFinished(30000)) << "still running after Ctrl+Q";
        EXPECT_EQ(application.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(application.process.exitCode(), 0);
    }
}
