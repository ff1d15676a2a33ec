/*
 * Measures programs run as child processes and prepares their input files. measureRuns takes its
 * wall time and counters from the ChildRun that the caller's function returns, and waitForChild
 * fills such a record from the kernel's accounting when it reaps the child. The folder and file
 * helpers let generated inputs be reused between runs.
 */
#include "bench/support/ChildRun.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

namespace stratavue::bench {

ChildRun waitForChild(pid_t child, std::chrono::steady_clock::time_point started,
                      std::chrono::steady_clock::duration wallLimit)
{
    int status = 0;
    rusage usage{};
    for (;;) {
        // WNOHANG makes wait4 return 0 while the child runs, so the loop can watch the clock
        // between looks.
        const pid_t done = ::wait4(child, &status, WNOHANG, &usage);
        if (done == child || done < 0)
            break;
        // The loop goes on after the kill, because a later wait4 must still reap the child and
        // collect its usage.
        if (std::chrono::steady_clock::now() - started > wallLimit)
            ::kill(child, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ChildRun run;
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A child killed by SIGKILL, signal 9, reports 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    run.processorSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // Linux gives ru_maxrss in KiB.
    run.peakResidentMiB = double(usage.ru_maxrss) / 1024.0;
    return run;
}

void measureRuns(benchmark::State& state, const std::filesystem::path& output, const std::function<ChildRun()>& runOnce)
{
    ChildRun run;
    for (auto _ : state) {
        std::filesystem::remove(output);
        run = runOnce();
        state.SetIterationTime(run.wallSeconds);
    }
    // The counters describe the last iteration only.
    state.counters["exit"] = run.status;
    state.counters["cpu_s"] = run.processorSeconds;
    state.counters["peak_MiB"] = run.peakResidentMiB;
    state.counters["png"] = std::filesystem::exists(output) ? 1 : 0;
}

std::filesystem::path makeInputFolder(const std::string& benchName)
{
    if (const char* named = std::getenv("STRATAVUE_BENCH_INPUTS"); named != nullptr && *named != '\0') {
        std::filesystem::create_directories(named);
        return named;
    }
    std::string pattern = "/tmp/stratavue-" + benchName + "-bench-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> writable(pattern.begin(), pattern.end());
    writable.push_back('\0');
    return ::mkdtemp(writable.data());
}

std::filesystem::path generatedInput(const std::filesystem::path& folder, const std::string& name,
                                     const std::function<void(std::ofstream&)>& write)
{
    const std::filesystem::path file = folder / name;
    if (!std::filesystem::exists(file)) {
        std::ofstream out(file, std::ios::binary);
        write(out);
    }
    return file;
}

} // namespace stratavue::bench
