#include "StratavueQuickLook/ProcessLimits.h"

#include <csignal>
#include <cstring>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define STRATAVUE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STRATAVUE_ADDRESS_SANITIZER 1
#endif
#endif

namespace stratavue {

namespace {

// Async-signal-safe: a fixed line, then an exit without unwinding. The output is only ever
// created after the drawing, with these signals blocked, so no partial file is left behind.
extern "C" void onTimeExceeded(int)
{
    static const char line[] = "stratavue-thumbnailer: the preview took too long\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, sizeof line - 1);
    ::_exit(1);
}

void lower(int resource, rlim_t value)
{
    rlimit current{};
    if (::getrlimit(resource, &current) != 0) {
        return;
    }
    if (current.rlim_cur != RLIM_INFINITY && current.rlim_cur <= value) {
        return;
    }
    current.rlim_cur = value;
    if (current.rlim_max != RLIM_INFINITY && current.rlim_max < value) {
        current.rlim_cur = current.rlim_max;
    }
    ::setrlimit(resource, &current);
}

sigset_t timeLimitSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGXCPU);
    sigaddset(&signals, SIGALRM);
    return signals;
}

} // namespace

void ProcessLimits::apply() const
{
    struct sigaction action {};
    action.sa_handler = onTimeExceeded;
    action.sa_mask = timeLimitSignals();
    ::sigaction(SIGXCPU, &action, nullptr);
    ::sigaction(SIGALRM, &action, nullptr);
    // A parent may start us with the signals blocked (the mask survives exec): left blocked, the
    // processor limit would end in SIGKILL at the hard limit instead of the one line, and the alarm
    // would never ring.
    const sigset_t signals = timeLimitSignals();
    ::sigprocmask(SIG_UNBLOCK, &signals, nullptr);
    lower(RLIMIT_CPU, rlim_t(processorSeconds));
#if !defined(STRATAVUE_ADDRESS_SANITIZER)
    lower(RLIMIT_AS, rlim_t(addressSpaceBytes));
#endif
    ::alarm(wallClockSeconds);
}

void ProcessLimits::holdTimeLimits()
{
    const sigset_t signals = timeLimitSignals();
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

AddressSpaceReserve::AddressSpaceReserve(std::uint64_t bytes)
{
    void* start = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (start != MAP_FAILED) {
        start_ = start;
        bytes_ = bytes;
    }
}

AddressSpaceReserve::~AddressSpaceReserve() { release(); }

void AddressSpaceReserve::release()
{
    if (start_ != nullptr) {
        ::munmap(start_, bytes_);
        start_ = nullptr;
        bytes_ = 0;
    }
}

} // namespace stratavue
