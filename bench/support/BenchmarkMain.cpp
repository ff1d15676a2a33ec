#include "bench/support/BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace stratavue::bench {

namespace {

// The default display reporter, with the load average added to the runs it is given.
class LoadAverageReporter : public benchmark::BenchmarkReporter {
public:
    LoadAverageReporter() : shown_(benchmark::CreateDefaultDisplayReporter()) {}

    bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& report) override
    {
        double load = 0.0;
        if (::getloadavg(&load, 1) != 1) {
            shown_->ReportRuns(report);
            return;
        }
        std::vector<Run> runs = report;
        for (Run& run : runs) {
            // A relative aggregate (the coefficient of variation) prints its counters as shares of
            // their mean, which a load is not.
            if (run.aggregate_unit != benchmark::kPercentage) {
                run.counters["loadAverage"] = load;
            }
        }
        shown_->ReportRuns(runs);
    }
    void Finalize() override { shown_->Finalize(); }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> shown_;
};

} // namespace

std::size_t runSpecifiedBenchmarksWithLoad()
{
    LoadAverageReporter reporter;
    return benchmark::RunSpecifiedBenchmarks(&reporter);
}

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
    runSpecifiedBenchmarksWithLoad();
    if (afterRunning) {
        afterRunning();
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace stratavue::bench
