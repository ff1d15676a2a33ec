#include "tests/support/TestApplication.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <string>
#include <string_view>
#include <vector>

namespace stratavue::test {

namespace {

QApplication* application = nullptr;

// Keeps every OpenGL driver loaded so far (Mesa's *_dri.so) in the process until it ends. Closing the
// application closes its display connection, which unloads the driver; what the driver keeps in its
// own globals (Mesa's processor detection keeps a cache affinity mask there on some processors) would
// then be found by the leak checker at exit with no module left to name it. Kept loaded, the
// driver's globals stay among the checker's roots. Only drivers already loaded are pinned: nothing
// new is loaded here.
void keepLoadedOpenGLDrivers()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
            if (path.ends_with("_dri.so"))
                static_cast<std::vector<std::string>*>(found)->emplace_back(path);
            return 0;
        },
        &drivers);
    // Outside the walk, which holds the loader's lock. A handle of its own, never closed: the
    // driver's count never falls back to zero.
    for (const std::string& driver : drivers)
        [[maybe_unused]] void* kept = ::dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Ends the application after the last test, while everything it uses is still alive.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        keepLoadedOpenGLDrivers();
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
