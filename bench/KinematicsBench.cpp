// Speed of the kinematic schedule and the layer anomaly finder on a 40,000,000-segment job.
#include "GcodeCore/MotionKinematics.h"
#include "GcodeCore/PrintAnalysis.h"
#include "GcodeCore/PrintJob.h"
#include "bench/support/SyntheticPrint.h"

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <cstdint>

using namespace stratavue;

namespace {

constexpr int layerCount = 2000;
constexpr int segmentsPerLayer = 20000; // 40,000,000 in all

// Layers as a slicer lays them out: perimeter loops, a travel, back-and-forth infill with short
// connectors, again and again; four retractions a layer and 30 more every 7th layer.
const PrintJob& bigJob()
{
    static const PrintJob job = [] {
        bench::SyntheticPrint print = bench::SyntheticPrint::islands(layerCount, segmentsPerLayer);
        print.retractionsPerLayer = 4;
        print.retractionSpikeEvery = 7;
        print.retractionSpike = 30;
        print.layerSecondsCycle = 13;
        return print.job();
    }();
    return job;
}

void setCounters(benchmark::State& state)
{
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(bigJob().segmentCount()));
}

// Baseline: one core sums the plain feed-rate times of every segment (one pass, no look-ahead).
void BaselineFeedrateTimeOneCore(benchmark::State& state)
{
    const PrintJob& job = bigJob();
    for (auto _ : state) {
        double total = 0.0;
        for (const Layer& layer : job.layers) {
            total += layer.duration().count();
        }
        benchmark::DoNotOptimize(total);
    }
    setCounters(state);
}

void ScheduleAllCores(benchmark::State& state)
{
    const PrintJob& job = bigJob();
    for (auto _ : state) {
        auto schedule = MotionKinematics::schedule(job);
        benchmark::DoNotOptimize(schedule);
    }
    setCounters(state);
}

void ScheduleOneCore(benchmark::State& state)
{
    const PrintJob& job = bigJob();
    tbb::task_arena one(1);
    for (auto _ : state) {
        one.execute([&] {
            auto schedule = MotionKinematics::schedule(job);
            benchmark::DoNotOptimize(schedule);
        });
    }
    setCounters(state);
}

void AnomaliesAllCores(benchmark::State& state)
{
    const PrintJob& job = bigJob();
    for (auto _ : state) {
        auto anomalies = PrintAnalysis::anomalies(job);
        benchmark::DoNotOptimize(anomalies);
    }
    setCounters(state);
}

void AnomaliesOneCore(benchmark::State& state)
{
    const PrintJob& job = bigJob();
    tbb::task_arena one(1);
    for (auto _ : state) {
        one.execute([&] {
            auto anomalies = PrintAnalysis::anomalies(job);
            benchmark::DoNotOptimize(anomalies);
        });
    }
    setCounters(state);
}

} // namespace

BENCHMARK(BaselineFeedrateTimeOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScheduleAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScheduleOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AnomaliesAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AnomaliesOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
