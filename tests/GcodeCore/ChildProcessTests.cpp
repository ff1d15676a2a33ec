#include "GcodeCore/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace stratavue {
namespace {

using namespace std::chrono_literals;

TEST(ChildProcess, TellsHowTheWorkEnded)
{
    struct Case {
        const char* name;
        int (*work)();
        std::chrono::milliseconds limit;
        ChildOutcome expected;
    };
    const Case cases[] = {
        {"answered", [] { return 3; }, 60s, {3, 0, false}},
        {"ended by a signal", [] { return std::raise(SIGKILL), 0; }, 60s, {std::nullopt, SIGKILL, false}},
        // A library's own exit() is no answer of the work's (a sanitizer's leak check may run first).
        {"a library's exit", []() -> int { std::exit(1); }, 60s, {std::nullopt, 0, false}},
        {"still running at its limit",
         [] { return std::this_thread::sleep_for(60s), 0; },
         500ms,
         {std::nullopt, 0, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ChildOutcome> outcome = runInChildProcess(c.work, c.limit);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(*outcome, c.expected);
    }
}

TEST(ChildProcess, WaitsForItsChildWhenTheCallerIgnoresChildSignals)
{
    // Ignored, SIGCHLD has the system reap children for itself; the setting survives exec.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &before), 0);
    const std::optional<ChildOutcome> outcome = runInChildProcess([] { return 5; }, 60s);
    struct sigaction after {};
    ::sigaction(SIGCHLD, &before, &after);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, (ChildOutcome{5, 0, false}));
    EXPECT_EQ(after.sa_handler, SIG_IGN) << "the caller's setting is given back";
}

// The one-letter state of a process ('Z' once it has ended and waits to be reaped); none once it is
// gone.
std::optional<char> processState(pid_t process)
{
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos || line.rfind(')') + 2 >= line.size())
        return std::nullopt;
    return line[line.rfind(')') + 2];
}

bool endsWithin(pid_t process, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        const std::optional<char> state = processState(process);
        if (!state || *state == 'Z' || *state == 'X')
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// A caller of runInChildProcess in a process of its own, whose work tells its process id and then
// waits a minute. Gives the caller's and the work's process ids. The caller leads a process group of
// its own, whose leader's parent is this test: a stopped member of a group left orphaned (as a
// background job's may be) would be sent SIGHUP by the system.
std::pair<pid_t, pid_t> startWaitingWork(std::chrono::milliseconds limit)
{
    int told[2];
    if (::pipe(told) != 0)
        return {-1, -1};
    const pid_t caller = ::fork();
    if (caller == 0) {
        ::setpgid(0, 0);
        ::close(told[0]);
        runInChildProcess(
            [&] {
                const pid_t self = ::getpid();
                [[maybe_unused]] const ssize_t written = ::write(told[1], &self, sizeof self);
                std::this_thread::sleep_for(60s);
                return 0;
            },
            limit);
        ::_exit(0);
    }
    ::close(told[1]);
    pid_t work = -1;
    if (caller < 0 || ::read(told[0], &work, sizeof work) != sizeof work)
        work = -1;
    ::close(told[0]);
    return {caller, work};
}

TEST(ChildProcess, TheChildEndsWithItsCaller)
{
    // Orphans come back to this process, which can then tell that they have ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const auto [caller, work] = startWaitingWork(60s);
    ASSERT_GT(caller, 0);
    ASSERT_GT(work, 0);
    ASSERT_EQ(::kill(caller, SIGKILL), 0);
    ASSERT_EQ(::waitpid(caller, nullptr, 0), caller);
    EXPECT_TRUE(endsWithin(work, 20s)) << "the work goes on without its caller";
    ::kill(work, SIGKILL);
    ::waitpid(work, nullptr, 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(ChildProcess, TheChildEndsAtItsOwnBoundWhenItsCallerCannotWait)
{
    // A caller that is stopped never ends its child at the limit: the child ends by itself soon after.
    const auto [caller, work] = startWaitingWork(500ms);
    ASSERT_GT(caller, 0);
    ASSERT_GT(work, 0);
    ASSERT_EQ(::kill(caller, SIGSTOP), 0);
    EXPECT_TRUE(endsWithin(work, 20s)) << "the work waits as long as its caller is held";
    ::kill(work, SIGKILL);
    ::kill(caller, SIGKILL);
    ::waitpid(caller, nullptr, 0);
}

} // namespace
} // namespace stratavue
