/*
 * Gives the tests an event loop and ways to wait on it. A global test environment creates the
 * QCoreApplication, waitUntil() turns its loop until a condition holds, and settle() and
 * askStatus() are built on that. The PrintTo overloads let GoogleTest show statuses and errors
 * readably.
 */
#include "tests/GcodeLive/LiveTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace stratavue {

// GoogleTest finds PrintTo by the argument's namespace, so these overloads stand outside the test
// namespace. Absent fields are left out, so a missing file name reads differently from an empty
// one.
void PrintTo(const LiveStatus& status, std::ostream* out)
{
    *out << "{" << toString(status.state());
    if (status.fileName()) {
        *out << ", file \"" << status.fileName()->toStdString() << '"';
    }
    if (status.progress()) {
        *out << ", progress " << *status.progress();
    }
    if (status.bytePosition()) {
        *out << ", byte " << *status.bytePosition();
    }
    if (status.fileSize()) {
        *out << ", size " << *status.fileSize();
    }
    *out << "}";
}

void PrintTo(const LiveError& error, std::ostream* out) { *out << error.what(); }

void PrintTo(const LiveTransportError& error, std::ostream* out)
{
    *out << "network error " << static_cast<int>(error.code);
}

namespace test {

namespace {

// The event loop that carries the requests, made before any test and ended after the last.
class CoreApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // QCoreApplication keeps referring to argc and argv for as long as it lives, so they must
        // outlast SetUp().
        static int argc = 1;
        static char name[] = "GcodeLiveTests";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<QCoreApplication> application_;
};

// Registered while globals are initialised, before the tests run. GoogleTest takes ownership and
// deletes the environment.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

} // namespace

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    // The condition is tested before the deadline, so one that came true in the last round still
    // counts.
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() returns when nothing is pending; the short sleep keeps the loop from
        // spinning.
        QThread::msleep(1);
    }
    return true;
}

void settle(std::chrono::milliseconds duration)
{
    waitUntil([] { return false; }, duration);
}

std::optional<LiveResult> askStatus(const LivePrinterClient& client, std::chrono::milliseconds timeout)
{
    std::optional<LiveResult> answer;
    int calls = 0;
    std::stop_source stop;
    client.status(stop.get_token(), [&](const LiveResult& result) {
        answer = result;
        ++calls;
    });
    // The answer must come later through the event loop, never before status() has returned.
    EXPECT_FALSE(answer.has_value()) << "answered from within the call";
    waitUntil([&] { return answer.has_value(); }, timeout);
    // A late second answer would reach freed memory: ask for none after this.
    stop.request_stop();
    EXPECT_LE(calls, 1);
    return answer;
}

} // namespace test
} // namespace stratavue
