#include "tests/support/TestApplication.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace stratavue::test {

namespace {

QApplication* application = nullptr;

// Ends the application after the last test, while everything it uses is still alive.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        delete application;
        application = nullptr;
    }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// The offscreen platform's screen is 800 × 600 unless told otherwise; windows are kept within
// their screen, so the tests get the screen of the X server that tools/test starts.
void useFullHdOffscreenScreen()
{
    static QTemporaryFile config(QDir::tempPath() + QStringLiteral("/stratavue-offscreen-XXXXXX.json"));
    if (!config.open())
        return;
    config.write(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true,
"screens": [{"name": "OffscreenScreen", "x": 0, "y": 0, "width": 1920, "height": 1080,
"logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
}

QApplication* makeApplication()
{
    static int argc = 1;
    static char name[] = "StratavueTests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qgetenv("QT_QPA_PLATFORM") == "offscreen")
        useFullHdOffscreenScreen();
    auto* made = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return made;
}

} // namespace

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    application = makeApplication();
}

void ensureApplicationUntilExit()
{
    if (QCoreApplication::instance())
        return;
    [[maybe_unused]] static QApplication* kept = makeApplication();
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // deleteLater() is not honoured by processEvents() alone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void settle(std::chrono::milliseconds duration) { QTest::qWait(int(duration.count())); }

} // namespace stratavue::test
