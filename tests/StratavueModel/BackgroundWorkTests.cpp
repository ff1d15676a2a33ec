/*
 * Checks how work started on a background thread delivers values, a result or a failure back to
 * the thread of a QObject receiver, and what becomes of runs that are replaced, cancelled or
 * destroyed with their owner. Each test sets up the application, then a receiver, then the work
 * object bound to it. Handlers run on the test's own thread while it waits, so what they write can
 * be plain locals. Flags set inside a worker body are atomics, because the test thread reads them
 * while the worker still runs.
 */
#include "Stratavue/Model/BackgroundWork.h"

#include "tests/support/TestApplication.h"
#include "tests/support/ThreadNice.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace stratavue {
namespace {

using namespace std::chrono_literals;

// What the workers of a test saw: how many are alive, and whether each was asked to stop.
struct Workers {
    std::atomic<int> alive = 0;
    std::atomic<int> stopped = 0;
};

// A body that holds its thread until it is asked to stop, counting itself meanwhile.
auto heldUntilStopped(const std::shared_ptr<Workers>& workers)
{
    // The lambda holds its own shared pointer, so the counters live as long as any body that still
    // has to update them.
    return [workers](std::stop_token stop) {
        ++workers->alive;
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // The predicate is constantly false, so a stop request is what ends the wait. One made
        // before the wait begins ends it at once, so a run replaced early still counts itself. The
        // mutex guards no data; the wait merely needs a lock.
        wake.wait(lock, stop, [] { return false; });
        // Counted before alive drops, so once a worker has left alive, its stop is already in the
        // total.
        ++workers->stopped;
        --workers->alive;
        return 0;
    };
}

TEST(BackgroundWork, HandsTheResultToTheReceiversThread)
{
    test::ensureApplication();
    QObject receiver;
    BackgroundWork work(&receiver);
    std::optional<int> result;
    QThread* handledOn = nullptr;
    work.start<int>([](std::stop_token) { return 42; },
                    [&](int&& value) {
                        result = value;
                        handledOn = QThread::currentThread();
                    });
    // The run is current as soon as start returns, before any result has been handled.
    EXPECT_TRUE(work.hasCurrentRun());
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, 42);
    // The receiver was created on this thread, so a handler called directly from the worker would
    // record a different thread here.
    EXPECT_EQ(handledOn, receiver.thread());
    EXPECT_TRUE(work.hasCurrentRun()) << "an ended run stays current until cancelled or replaced";
}

TEST(BackgroundWork, StreamsEveryValueInOrder)
{
    test::ensureApplication();
    QObject receiver;
    BackgroundWork work(&receiver);
    std::vector<int> values;
    work.stream<int>(
        [](std::stop_token, const std::function<void(int)>& post) {
            for (int i = 0; i < 1000; ++i)
                post(i);
        },
        [&](int&& value) { values.push_back(value); });
    // Waiting for the full count catches a lost value; the loop below then catches a swapped or
    // repeated one by comparing each value with its index.
    ASSERT_TRUE(test::waitUntil([&] { return values.size() == 1000; }));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(values[std::size_t(i)], i);
}

TEST(BackgroundWork, ANewRunStopsTheEarlierAndNothingOfItIsHandled)
{
    test::ensureApplication();
    QObject receiver;
    BackgroundWork work(&receiver);
    std::atomic<bool> firstStopped = false;
    std::vector<int> handled;
    work.stream<int>(
        [&](std::stop_token stop, const std::function<void(int)>& post) {
            // Spinning until the stop request ensures that the post below happens after the second
            // run has taken over.
            while (!stop.stop_requested())
                std::this_thread::sleep_for(1ms);
            firstStopped = true;
            post(1); // too late: the run was replaced
        },
        [&](int&& value) { handled.push_back(value); });
    work.start<int>([](std::stop_token) { return 2; }, [&](int&& value) { handled.push_back(value); });
    // The flag is set just before the late post, so seeing it doesn't prove that the post was
    // made. Settling afterwards gives a wrongly delivered 1 time to show up beside the 2.
    ASSERT_TRUE(test::waitUntil([&] { return firstStopped.load() && !handled.empty(); }));
    test::settle();
    EXPECT_EQ(handled, std::vector<int>{2});
}

TEST(BackgroundWork, ACancelledRunHandsNothingOn)
{
    struct Case {
        const char* name;
        bool computeEndsFirst; // the result is computed before the cancel, or the cancel comes first
    };
    for (const Case c : {Case{"cancelled while computing", false}, Case{"cancelled once computed", true}}) {
        SCOPED_TRACE(c.name);
        test::ensureApplication();
        QObject receiver;
        BackgroundWork work(&receiver);
        std::atomic<bool> computed = false;
        std::atomic<bool> release = false;
        bool handled = false;
        work.start<int>(
            [&](std::stop_token) {
                // When the cancel must come first, the body is held here until release, which is
                // set after cancel. In the other case the loop is skipped and the result is ready
                // at once.
                while (!c.computeEndsFirst && !release)
                    std::this_thread::sleep_for(1ms);
                computed = true;
                return 1;
            },
            [&](int&&) { handled = true; });
        if (c.computeEndsFirst) {
            // A plain sleep, not waitUntil: waiting there lets handlers run, and the result could
            // then be handled before the cancel that this case is about.
            while (!computed)
                std::this_thread::sleep_for(1ms);
        }
        work.cancel();
        // Cancelling gives up the current run at once, even while its body is still computing.
        EXPECT_FALSE(work.hasCurrentRun());
        release = true;
        ASSERT_TRUE(test::waitUntil([&] { return computed.load(); }));
        test::settle();
        EXPECT_FALSE(handled);
    }
}

TEST(BackgroundWork, EveryThreadIsStoppedAndJoinedWithItsOwner)
{
    test::ensureApplication();
    auto workers = std::make_shared<Workers>();
    {
        // The inner scope ends the work, and then its receiver, before the counters are checked.
        QObject receiver;
        BackgroundWork work(&receiver);
        // Replaced runs are stopped, their threads kept to be joined; the last one is still running.
        for (int run = 0; run < 5; ++run)
            work.start<int>(heldUntilStopped(workers), [](int&&) {});
        // Each of the five starts after the first stops the run before it, which makes 4 stopped
        // and 1 alive.
        ASSERT_TRUE(test::waitUntil([&] { return workers->stopped == 4 && workers->alive == 1; }));
    }
    // Read straight after the scope with no waiting, so a thread that was merely told to stop but
    // not joined could still be counted as alive.
    EXPECT_EQ(workers->alive, 0) << "the owner joined every thread before it went";
    EXPECT_EQ(workers->stopped, 5);
}

TEST(BackgroundWork, AFailureEscapingTheWorkEndsOnlyThatRun)
{
    test::ensureApplication();
    QObject receiver;
    BackgroundWork work(&receiver);
    std::atomic<bool> thrown = false;
    // No failure handler is passed here. The exception must stay within its run, since one that
    // escapes a std::thread function ends the whole process.
    work.start<int>(
        [&](std::stop_token) -> int {
            thrown = true;
            throw std::runtime_error("unreadable");
        },
        [](int&&) { ADD_FAILURE() << "a failed run has no result"; });
    ASSERT_TRUE(test::waitUntil([&] { return thrown.load(); }));
    std::optional<int> next;
    // The same object is used again, which shows that the failed run leaves it able to start
    // another and deliver its result.
    work.start<int>([](std::stop_token) { return 7; }, [&](int&& value) { next = value; });
    ASSERT_TRUE(test::waitUntil([&] { return next.has_value(); }));
    EXPECT_EQ(*next, 7);
}

TEST(BackgroundWork, AFailureReachesTheOwnerOnTheReceiversThread)
{
    test::ensureApplication();
    QObject receiver;
    BackgroundWork work(&receiver);
    std::vector<int> values;
    std::optional<WorkFailure> failure;
    QThread* failedOn = nullptr;
    work.stream<int>(
        [](std::stop_token, const std::function<void(int)>& post) {
            post(1);
            post(2);
            throw std::runtime_error("unreadable entry");
        },
        [&](int&& value) {
            // Checked inside the value handler because the final vector alone couldn't show
            // whether the failure overtook a value.
            EXPECT_FALSE(failure.has_value()) << "the values posted before the failure come first";
            values.push_back(value);
        },
        [&](WorkFailure&& thrown) {
            failure = std::move(thrown);
            failedOn = QThread::currentThread();
        });
    // The failure arrives last, so once it is here both values have been handled and need no wait
    // of their own.
    ASSERT_TRUE(test::waitUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(failure->what, "unreadable entry");
    EXPECT_EQ(failedOn, receiver.thread());
    EXPECT_EQ(values, (std::vector<int>{1, 2}));
}

// A module's error, which is no std::exception: the owner still tells it apart.
struct PlateError {
    int plate = 0;
};

TEST(BackgroundWork, TheOwnerTellsTheFailuresTypeByRethrowingIt)
{
    test::ensureApplication();
    QObject receiver;
    BackgroundWork work(&receiver);
    struct Case {
        const char* name;
        // Held as a std::function so that bodies throwing unrelated types fit in one table.
        std::function<int(std::stop_token)> compute;
        std::string what;
        std::optional<int> plate; // the module error's value, when it is one
    };
    // PlateError has no what(), so its expected text is a general one, and the number 3 can be
    // recovered only by rethrowing.
    const std::vector<Case> cases = {
        {"a module error", [](std::stop_token) -> int { throw PlateError{3}; }, "an exception of unknown type", 3},
        {"a standard exception", [](std::stop_token) -> int { throw std::length_error("too many lines"); },
         "too many lines", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<WorkFailure> failure;
        work.start<int>(
            c.compute, [](int&&) { ADD_FAILURE() << "a failed run has no result"; },
            [&](WorkFailure&& thrown) { failure = std::move(thrown); });
        ASSERT_TRUE(test::waitUntil([&] { return failure.has_value(); }));
        EXPECT_EQ(failure->what, c.what);
        std::optional<int> plate;
        bool standard = false;
        try {
            // Rethrowing brings back the exception with its own type on the test's thread. If the
            // type had been lost, neither handler would match and the exception would escape the
            // test.
            failure->rethrow();
        } catch (const PlateError& error) {
            plate = error.plate;
        } catch (const std::length_error&) {
            standard = true;
        }
        EXPECT_EQ(plate, c.plate);
        // Exactly one handler must have run: PlateError{3} gives plate 3 and standard false, the
        // length_error gives no plate and standard true.
        EXPECT_EQ(standard, !c.plate.has_value());
    }
}

// The messages of the work's logging category while it lives.
class WorkLogCapture {
public:
    WorkLogCapture()
    {
        // The list is static and outlives each capture, so messages left by an earlier one must be
        // cleared first.
        messages().clear();
        // The earlier handler is kept for the destructor to put back. Captures that overlap must
        // therefore end in the reverse order of their creation.
        previous_ = qInstallMessageHandler(&WorkLogCapture::handle);
    }
    ~WorkLogCapture() { qInstallMessageHandler(previous_); }
    // A copy would restore the earlier handler a second time, possibly while another capture is
    // still active.
    WorkLogCapture(const WorkLogCapture&) = delete;
    WorkLogCapture& operator=(const WorkLogCapture&) = delete;

    // Static because Qt takes a plain function pointer as message handler, with no room for an
    // object to pass along.
    static std::vector<QString>& messages()
    {
        static std::vector<QString> captured;
        return captured;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // The category is a C string; making one side a std::string compares the characters, not
        // the pointers. Messages that don't match are swallowed, not passed to the earlier
        // handler.
        if (type == QtWarningMsg && context.category == std::string("com.orvalent.stratavue.work"))
            messages().push_back(message);
    }

    QtMessageHandler previous_ = nullptr;
};

TEST(BackgroundWork, AFailureWithoutAHandlerIsLogged)
{
    test::ensureApplication();
    // Declared before the work and so destroyed after it, which keeps the capture in place while
    // the work shuts down.
    const WorkLogCapture log;
    QObject receiver;
    BackgroundWork work(&receiver);
    work.start<int>([](std::stop_token) -> int { throw std::runtime_error("layout out of memory"); },
                    [](int&&) { ADD_FAILURE() << "a failed run has no result"; });
    ASSERT_TRUE(test::waitUntil([&] { return !WorkLogCapture::messages().empty(); }));
    EXPECT_TRUE(WorkLogCapture::messages().front().contains(QStringLiteral("layout out of memory")))
        << WorkLogCapture::messages().front().toStdString();
}

TEST(BackgroundWork, AFailureOfAStaleRunIsDropped)
{
    struct Case {
        const char* name;
        bool replaced; // a new run replaced it, or it was cancelled
    };
    for (const Case c : {Case{"replaced", true}, Case{"cancelled", false}}) {
        SCOPED_TRACE(c.name);
        test::ensureApplication();
        // Created anew for each case, so the second starts with an empty list.
        const WorkLogCapture log;
        QObject receiver;
        BackgroundWork work(&receiver);
        std::atomic<bool> release = false;
        std::atomic<bool> thrown = false;
        bool failed = false;
        work.start<int>(
            [&](std::stop_token) -> int {
                // The body ignores its stop token and waits for release, so it throws after it has
                // been replaced or cancelled.
                while (!release)
                    std::this_thread::sleep_for(1ms);
                thrown = true;
                throw std::runtime_error("too late");
            },
            [](int&&) {}, [&](WorkFailure&&) { failed = true; });
        std::optional<int> next;
        if (c.replaced)
            work.start<int>([](std::stop_token) { return 3; }, [&](int&& value) { next = value; });
        else
            work.cancel();
        release = true;
        // A cancelled case has no next run, so there the throw alone is awaited; a replaced one
        // must also see the new run deliver its 3.
        ASSERT_TRUE(test::waitUntil([&] { return thrown.load() && (!c.replaced || next.has_value()); }));
        test::settle();
        EXPECT_FALSE(failed);
        EXPECT_TRUE(WorkLogCapture::messages().empty()) << "a dropped failure is not logged either";
    }
}

#ifdef __linux__
// A run's thread stands beside the GUI thread unless its owner asks for it to be below.
TEST(BackgroundWork, RunsBelowTheInterfaceOnlyWhenAsked)
{
    test::ensureApplication();
    // On Linux the nice value belongs to each thread, so the test thread's own value is the
    // baseline.
    const int guiNice = test::niceOfThisThread();
    struct Case {
        BackgroundWork::Priority priority;
        bool below;
    };
    for (const Case c :
         {Case{BackgroundWork::Priority::belowInterface, true}, Case{BackgroundWork::Priority::asInterface, false}}) {
        QObject receiver;
        BackgroundWork work(&receiver, c.priority);
        std::optional<int> nice;
        // The body measures itself, because the value has to be read on the worker thread.
        work.start<int>([&](std::stop_token) { return test::niceOfThisThread(); }, [&](int&& value) { nice = value; });
        ASSERT_TRUE(test::waitUntil([&] { return nice.has_value(); }));
        // A higher nice value means a lower scheduling priority, hence greater for below.
        if (c.below)
            EXPECT_GT(*nice, guiNice);
        else
            EXPECT_EQ(*nice, guiNice);
    }
}
#endif

} // namespace
} // namespace stratavue
