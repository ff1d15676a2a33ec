#include "GcodeCore/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace stratavue {

namespace {

// The child's exit status is its work's answer plus this: any other status is no answer of the work's
// (a library's own exit(1) is not taken for the work's failure).
constexpr int answered = 64;

// The child's own bound is a little later than the parent's: while the parent waits, the parent ends
// it, and its outcome is the parent's to tell.
constexpr std::chrono::seconds childGrace{2};

void setDefaultAction(int signal, struct sigaction* previous = nullptr)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, previous);
}

// Ends the child when its parent ends, and in any case at its own bound: a caller that is killed or
// gives up takes the work with it, and a child whose parent cannot wait for it (stopped, or ended
// before the child could ask to follow it) still ends.
void followParent(pid_t parent, std::chrono::milliseconds limit)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the request was made: the child then has another parent.
    if (::getppid() != parent)
        ::_exit(1);
    setDefaultAction(SIGALRM);
    sigset_t alarmSignal;
    sigemptyset(&alarmSignal);
    sigaddset(&alarmSignal, SIGALRM);
    ::sigprocmask(SIG_UNBLOCK, &alarmSignal, nullptr);
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit) + childGrace;
    ::alarm(static_cast<unsigned>(seconds.count()));
}

[[noreturn]] void runChild(const std::function<int()>& work, pid_t parent, std::chrono::milliseconds limit)
{
    followParent(parent, limit);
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
            // Only another waiter of this process could have reaped it: SIGCHLD keeps its default
            // action while the child runs, so the system never does.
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

// SIGCHLD's default action while it lives. A caller that ignores SIGCHLD (a daemon or a script that
// lets its children be reaped for it; the setting survives exec) would have the child reaped by the
// system, and its status lost, before it is waited for.
class DefaultChildSignal {
public:
    DefaultChildSignal() { setDefaultAction(SIGCHLD, &previous_); }
    DefaultChildSignal(const DefaultChildSignal&) = delete;
    DefaultChildSignal& operator=(const DefaultChildSignal&) = delete;
    ~DefaultChildSignal() { ::sigaction(SIGCHLD, &previous_, nullptr); }

private:
    struct sigaction previous_ {};
};

} // namespace

std::optional<ChildOutcome> runInChildProcess(const std::function<int()>& work, std::chrono::milliseconds limit)
{
    const DefaultChildSignal reaped;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0)
        runChild(work, parent, limit);
    int status = 0;
    if (!waitForChild(child, status, limit))
        return ChildOutcome{std::nullopt, 0, true};
    if (WIFEXITED(status) && WEXITSTATUS(status) >= answered && WEXITSTATUS(status) < 2 * answered)
        return ChildOutcome{WEXITSTATUS(status) - answered, 0};
    // Ended by its own bound: the parent was held past its limit (stopped, or starved of the processor).
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        return ChildOutcome{std::nullopt, 0, true};
    return ChildOutcome{std::nullopt, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

} // namespace stratavue
