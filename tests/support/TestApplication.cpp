#include "tests/support/TestApplication.h"

#include <QApplication>
#include <QDeadlineTimer>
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

QApplication* makeApplication()
{
    static int argc = 1;
    static char name[] = "StratavueTests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
