#pragma once

#include <cstddef>
#include <functional>

namespace stratavue::bench {

// Benchmarks that draw off screen need no display: they take Qt's offscreen platform unless
// QT_QPA_PLATFORM names one (xcb under xvfb-run, say). Call before making the application.
void useOffscreenPlatformUnlessNamed();

// Runs the selected benchmarks (benchmark::RunSpecifiedBenchmarks) with the machine's load average
// over the last minute, as each one ends, beside its counters (loadAverage): a figure measured on a
// busy machine says so. Returns how many ran.
std::size_t runSpecifiedBenchmarksWithLoad();

// The body of a benchmark's main once its Qt application exists (the application has taken its
// own options out of argc/argv): reads the benchmark options, refuses any other argument, then runs
// the selected benchmarks (runSpecifiedBenchmarksWithLoad) between `beforeRunning` and
// `afterRunning`. Returns main's exit code.
int runSelectedBenchmarks(int& argc, char** argv, const std::function<void()>& beforeRunning = {},
                          const std::function<void()>& afterRunning = {});

} // namespace stratavue::bench
