#include "GcodeCore/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace stratavue {

namespace {

// The child's exit status is its work's answer plus this: any other status is no answer of the work's
// (a library's own exit(1) is not taken for the work's failure).
constexpr int answered = 64;

[[noreturn]] void runChild(const std::function<int()>& work)
{
    int status = 1;
    try {
        const int answer = work();
        status = answer >= 0 && answer < answered ? answered + answer : 1;
    } catch (...) {
        status = 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

// Waits for the child until `limit` has passed; then kills it and waits for its end. False when the
// child was killed for its time.
bool waitForChild(pid_t child, int& status, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + limit;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child)
            return true;
        if (ended < 0 && errno != EINTR) {
            status = 0;
            return true;
        }
        if (Clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(child, SIGKILL);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
}

} // namespace

std::optional<ChildOutcome> runInChildProcess(const std::function<int()>& work, std::chrono::milliseconds limit)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0)
        runChild(work);
    int status = 0;
    if (!waitForChild(child, status, limit))
        return ChildOutcome{std::nullopt, 0, true};
    if (WIFEXITED(status) && WEXITSTATUS(status) >= answered && WEXITSTATUS(status) < 2 * answered)
        return ChildOutcome{WEXITSTATUS(status) - answered, 0};
    return ChildOutcome{std::nullopt, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

} // namespace stratavue
