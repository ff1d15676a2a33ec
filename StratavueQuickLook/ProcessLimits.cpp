#include "StratavueQuickLook/ProcessLimits.h"

#include <csignal>
#include <cstring>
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
// created after the drawing, with this signal blocked, so no partial file is left behind.
extern "C" void onProcessorTimeExceeded(int)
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

} // namespace

void ProcessLimits::apply() const
{
    struct sigaction action {};
    action.sa_handler = onProcessorTimeExceeded;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXCPU, &action, nullptr);
    // A parent may start us with the signal blocked (the mask survives exec): left blocked, the
    // limit would end in SIGKILL at the hard limit instead of the one line.
    sigset_t processorTime;
    sigemptyset(&processorTime);
    sigaddset(&processorTime, SIGXCPU);
    ::sigprocmask(SIG_UNBLOCK, &processorTime, nullptr);
    lower(RLIMIT_CPU, rlim_t(processorSeconds));
#if !defined(STRATAVUE_ADDRESS_SANITIZER)
    lower(RLIMIT_AS, rlim_t(addressSpaceBytes));
#endif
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
