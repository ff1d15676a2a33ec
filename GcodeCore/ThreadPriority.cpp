#include "GcodeCore/ThreadPriority.h"

#include <cerrno>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace stratavue {

namespace {

// Well below the GUI thread's 0, as desktop applications put their background work: a thread of
// priority 0 sharing a core with one at 10 gets about nine tenths of it.
constexpr int backgroundNice = 10;

thread_local bool lowered = false;

} // namespace

void lowerCurrentThreadPriority()
{
    if (lowered) {
        return;
    }
    lowered = true;
#ifdef __linux__
    // On Linux the nice value is each thread's own, and a thread made later inherits its maker's.
    const auto thread = static_cast<id_t>(::gettid());
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && current < backgroundNice) {
        ::setpriority(PRIO_PROCESS, thread, backgroundNice);
    }
#endif
}

bool currentThreadPriorityLowered() { return lowered; }

} // namespace stratavue
