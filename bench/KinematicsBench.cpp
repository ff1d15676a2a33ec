// Speed of the kinematic schedule and the layer anomaly finder on a 40,000,000-segment job, and of
// the schedule on the big print: the file STRATAVUE_BENCH_FILE names, else the generated big print
// of 12,000,000 segments with a retraction and its unretraction every 200 moves and the limit
// commands a slicer writes at each layer.
#include "GcodeCore/MotionKinematics.h"
#include "GcodeCore/PrintAnalysis.h"
#include "GcodeCore/PrintJob.h"
#include "bench/support/BenchFile.h"
#include "bench/support/BenchmarkMain.h"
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

const PrintJob& bigPrint()
{
    static const std::shared_ptr<const PrintJob> job = []() -> std::shared_ptr<const PrintJob> {
        if (const auto file = bench::benchFile()) {
            return bench::parseBenchFile(*file);
        }
        PrintJob made = bench::SyntheticPrint::bigPrint().job();
        std::int64_t ordinal = 0;
        for (const Layer& layer : made.layers) {
            LimitChange change;
            change.ordinal = ordinal;
            change.eventsBefore = std::int64_t(made.motionEvents.size());
            change.limits.printingAcceleration = 2000.0;
            change.limits.travelAcceleration = 4000.0;
            made.limitChanges.push_back(change);
            for (std::size_t i = 100; i < layer.segments.size(); i += 200) {
                made.motionEvents.push_back(
                    MotionEvent{ordinal + std::int64_t(i), -0.8, 2100.0f, 0.0f, MotionEvent::Kind::extruderMove});
                made.motionEvents.push_back(
                    MotionEvent{ordinal + std::int64_t(i) + 1, 0.8, 2100.0f, 0.0f, MotionEvent::Kind::extruderMove});
            }
            ordinal += std::int64_t(layer.segments.size());
        }
        return std::make_shared<const PrintJob>(std::move(made));
    }();
    return *job;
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

void ScheduleBigPrintAllCores(benchmark::State& state)
{
    const PrintJob& job = bigPrint();
    double total = 0.0;
    for (auto _ : state) {
        auto schedule = MotionKinematics::schedule(job);
        total = schedule.total.count();
        benchmark::DoNotOptimize(schedule);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(job.segmentCount()));
    state.counters["segments"] = double(job.segmentCount());
    state.counters["events"] = double(job.motionEvents.size() + job.limitChanges.size());
    state.counters["plannedSeconds"] = total;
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
BENCHMARK(ScheduleBigPrintAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AnomaliesAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AnomaliesOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) { return stratavue::bench::runSelectedBenchmarks(argc, argv); }
