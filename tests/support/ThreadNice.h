#pragma once

// The nice values of this process's threads, for tests of thread priorities, without Qt so that every
// test program can use it. Linux only: elsewhere a thread has no priority of its own to read.

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

namespace stratavue::test {

inline int niceOfThisThread() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

// The nice value of every thread of the process alive now, by thread id; a thread that ends while
// they are read is left out.
inline std::map<pid_t, int> niceOfEveryThread()
{
    std::map<pid_t, int> nices;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const auto thread = static_cast<pid_t>(std::stoi(entry.path().filename().string()));
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
        if (errno == 0) {
            nices.emplace(thread, nice);
        }
    }
    return nices;
}

} // namespace stratavue::test
#endif
