#include "bench/support/BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace stratavue::bench {

void useOffscreenPlatformUnlessNamed()
{
    const char* named = std::getenv("QT_QPA_PLATFORM");
    if (named == nullptr || *named == '\0') {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
}

int runSelectedBenchmarks(int& argc, char** argv, const std::function<void()>& beforeRunning,
                          const std::function<void()>& afterRunning)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (beforeRunning) {
        beforeRunning();
    }
    benchmark::RunSpecifiedBenchmarks();
    if (afterRunning) {
        afterRunning();
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace stratavue::bench
