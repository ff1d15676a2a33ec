#pragma once

// The calling thread's own nice value, for tests of thread priorities, without Qt so that every test
// program can use it. Linux only: elsewhere a thread has no priority of its own to read.

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>

namespace stratavue::test {

inline int niceOfThisThread() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

} // namespace stratavue::test
#endif
