#pragma once

#include <benchmark/benchmark.h>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace stratavue::bench {

// What one run of a program in a child process cost.
struct ChildRun {
    int status = -1; // exit status; 128 + signal when killed
    double processorSeconds = 0.0;
    double peakResidentMiB = 0.0;
    double wallSeconds = 0.0;
};

// Times one run per iteration of `state` (removing `output` before each) and reports its exit status,
// processor seconds, peak memory and whether `output` was written.
void measureRuns(benchmark::State& state, const std::filesystem::path& output,
                 const std::function<ChildRun()>& runOnce);

// Waits for `child`, started at `started`, killing it once `wallLimit` has passed; its figures.
ChildRun waitForChild(pid_t child, std::chrono::steady_clock::time_point started,
                      std::chrono::steady_clock::duration wallLimit);

// The folder of a benchmark's generated inputs, made once per call site: the folder named by
// STRATAVUE_BENCH_INPUTS (kept, and reused when already there), or a new one under /tmp named
// after `benchName`.
std::filesystem::path makeInputFolder(const std::string& benchName);

// The file `name` in `folder`, written by `write` unless it is there already.
std::filesystem::path generatedInput(const std::filesystem::path& folder, const std::string& name,
                                     const std::function<void(std::ofstream&)>& write);

} // namespace stratavue::bench
