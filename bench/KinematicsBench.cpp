// Speed of the kinematic schedule and the layer anomaly finder on a 40,000,000-segment job.
#include "GcodeCore/MotionKinematics.h"
#include "GcodeCore/PrintAnalysis.h"
#include "GcodeCore/PrintJob.h"

#include <benchmark/benchmark.h>
#include <glm/geometric.hpp>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstdint>

using namespace stratavue;

namespace {

constexpr std::size_t layerCount = 2000;
constexpr std::size_t segmentsPerLayer = 20000; // 40,000,000 in all

// One layer as a slicer lays it out: perimeter loops, a travel, back-and-forth infill with
// short connectors, a few retractions; each layer has its own array.
Layer makeLayer(std::size_t index)
{
    const float z = 0.2f * float(index + 1);
    std::vector<Segment> segments;
    segments.reserve(segmentsPerLayer);
    glm::vec3 at{100.0f, 100.0f, z};
    std::uint32_t noise = 2654435761u * std::uint32_t(index + 1);
    auto add = [&](glm::vec3 to, SegmentKind kind, float feedrate) {
        Segment segment;
        segment.from = at;
        segment.to = to;
        segment.kind = kind;
        segment.feedrate = feedrate;
        segment.extrusion = kind == SegmentKind::travel ? 0.0f : 0.03f * glm::length(to - at);
        segment.sourceLine = std::int32_t(index * segmentsPerLayer + segments.size() + 1);
        segments.push_back(segment);
        at = to;
    };
    while (segments.size() < segmentsPerLayer) {
        noise = noise * 1664525u + 1013904223u;
        const float jitter = float(noise >> 24) / 255.0f;
        // A rounded perimeter loop of 64 short segments.
        for (int i = 0; i < 64 && segments.size() < segmentsPerLayer; ++i) {
            const float angle = float(i + 1) * 6.2831853f / 64.0f;
            add({100.0f + 20.0f * std::cos(angle), 100.0f + 20.0f * std::sin(angle), z},
                i < 32 ? SegmentKind::perimeterOuter : SegmentKind::perimeterInner, 1800.0f + 600.0f * jitter);
        }
        add({82.0f, 82.0f + 30.0f * jitter, z}, SegmentKind::travel, 9000.0f);
        // Infill: long lines joined by 0.45 mm steps.
        for (int i = 0; i < 60 && segments.size() + 2 <= segmentsPerLayer; ++i) {
            add({i % 2 == 0 ? 118.0f : 82.0f, at.y, z}, SegmentKind::infill, 4800.0f);
            add({at.x, at.y + 0.45f, z}, SegmentKind::infill, 4800.0f);
        }
        add({100.0f, 100.0f, z}, SegmentKind::travel, 9000.0f);
    }
    Layer layer;
    layer.id = int(index);
    layer.z = z;
    layer.segments = SegmentList(std::move(segments));
    layer.retractions.resize(4 + (index % 7 == 0 ? 30 : 0));
    return layer;
}

const PrintJob& bigJob()
{
    static const PrintJob job = [] {
        PrintJob built;
        built.layers.reserve(layerCount);
        double clock = 0.0;
        for (std::size_t i = 0; i < layerCount; ++i) {
            Layer layer = makeLayer(i);
            layer.startTime = Seconds{clock};
            clock += 60.0 + double(i % 13);
            built.layers.push_back(std::move(layer));
        }
        built.estimatedDuration = Seconds{clock};
        return built;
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
        auto schedule = MotionKinematics::schedule(job.layers);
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
            auto schedule = MotionKinematics::schedule(job.layers);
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
