// Full analysis of a generated 4,000,000-segment job on all cores and on one core (the
// baseline, measured in the same run), and of the file named by STRATAVUE_BENCH_FILE.
#include "GcodeAnalysis/AnalysisEngine.h"
#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/PrintJob.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/SyntheticPrint.h"

#include <benchmark/benchmark.h>
#include <tbb/info.h>

#include <cstdlib>
#include <iostream>
#include <memory>

using namespace stratavue;

namespace {

constexpr int layerCount = 500;
constexpr int segmentsPerLayer = 8000; // 4,000,000 in all

// A 60 mm square part: three wall loops in 1 mm moves, dense infill in 0.5 mm moves, a side that
// leans out over the upper half with support under it, a bridge every 50 layers, fast walls every 40.
std::shared_ptr<const PrintJob> generatedJob()
{
    static const std::shared_ptr<const PrintJob> job = [] {
        bench::SyntheticPrint print;
        print.layerCount = layerCount;
        print.segmentsPerLayer = segmentsPerLayer;
        print.centre = {35.0f, 35.0f};
        print.size = 60.0f;
        print.wallMoves = 240;
        print.infillSpacing = 0.5f;
        print.infillMoveLength = 0.5f;
        print.overhangs = true;
        print.layerSeconds = 30.0;
        print.layerSecondsCycle = 11;
        print.source = "generated-4M.gcode";
        return print.sharedJob();
    }();
    return job;
}

double oneCoreSeconds = 0.0; // baseline of this run, for the speed-up

enum class Role { baseline, compared, alone };

void analyse(benchmark::State& state, const std::shared_ptr<const PrintJob>& job, int threads, Role role)
{
    AnalysisEngine engine(AnalysisEngine::defaultDetectors(), AnalysisEngine::defaultPrintDetectors(),
                          AnalysisEngine::threadScheduler(threads));
    double seconds = 0.0;
    std::size_t risks = 0;
    for (auto _ : state) {
        engine.clearCache();
        const auto report = engine.report(job, MaterialProfile::pla());
        seconds += report.duration.count();
        risks = report.risks.size();
        benchmark::DoNotOptimize(report.score);
    }
    const double perRun = seconds / double(state.iterations());
    state.counters["threads"] = threads;
    state.counters["segments"] = double(job->segmentCount());
    state.counters["risks"] = double(risks);
    state.counters["segments/s"] =
        benchmark::Counter(double(job->segmentCount()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["seconds/run"] = perRun;
    if (role == Role::baseline) {
        oneCoreSeconds = perRun;
    } else if (role == Role::compared && oneCoreSeconds > 0.0) {
        state.counters["speedup"] = oneCoreSeconds / perRun;
    }
}

void BM_AnalyseGeneratedOneCore(benchmark::State& state) { analyse(state, generatedJob(), 1, Role::baseline); }
void BM_AnalyseGeneratedAllCores(benchmark::State& state)
{
    analyse(state, generatedJob(), tbb::info::default_concurrency(), Role::compared);
}

BENCHMARK(BM_AnalyseGeneratedOneCore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_AnalyseGeneratedAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AnalyseBenchFile(benchmark::State& state)
{
    const char* file = std::getenv("STRATAVUE_BENCH_FILE");
    if (file == nullptr || *file == '\0') {
        state.SkipWithError("STRATAVUE_BENCH_FILE is not set");
        for (auto _ : state) {
        }
        return;
    }
    static const auto job =
        std::make_shared<const PrintJob>(GcodeParser{}.parseSynchronously(file, [](const ParseProgress&) {}));
    analyse(state, job, tbb::info::default_concurrency(), Role::alone);
}
BENCHMARK(BM_AnalyseBenchFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv) { return stratavue::bench::runSelectedBenchmarks(argc, argv); }
