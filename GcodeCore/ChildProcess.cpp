#include "GcodeCore/ChildProcess.h"

#include <cerrno>
#include <cstdio>
#include <sys/types.h>
#include <sys/wait.h>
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

} // namespace

std::optional<ChildOutcome> runInChildProcess(const std::function<int()>& work)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0)
        runChild(work);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return ChildOutcome{std::nullopt, 0};
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) >= answered && WEXITSTATUS(status) < 2 * answered)
        return ChildOutcome{WEXITSTATUS(status) - answered, 0};
    return ChildOutcome{std::nullopt, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

} // namespace stratavue
