#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace stratavue {

// How a piece of work run in a child process ended: the status its work answered, or the signal that
// ended it; neither when the child ended before its work answered (a library that called exit(), an
// exception that escaped the work); or that it was ended for running past its time.
struct ChildOutcome {
    std::optional<int> exitStatus;
    int signal = 0;
    bool timedOut = false;

    bool operator==(const ChildOutcome&) const = default;
};

// Runs `work` in a child process made by fork() and waits for it. Libraries that do not survive a
// failed allocation (an OpenGL driver that faults, a compiler that aborts, a window-system library
// that exits when the address-space limit is reached) then end only the child, and the caller still
// answers for it. work() answers a status from 0 to 63; the child ends with it once standard output
// and error are flushed, without running the destructors and exit handlers it inherited. None when
// no child can be made. A child still running after `limit` (a driver that waits for a thread it could
// not make hangs without using the processor) is killed. The child never outlives the work's caller:
// it ends with this process, and at its own bound (a little past `limit`) if it is not waited for.
// The child is waited for whatever SIGCHLD's disposition. Call before any thread starts: only the
// calling thread goes on in the child.
std::optional<ChildOutcome> runInChildProcess(const std::function<int()>& work, std::chrono::milliseconds limit);

} // namespace stratavue
