// Full analysis of a generated 4,000,000-segment job on all cores and on one core (the
// baseline, measured in the same run), and of the file named by STRATAVUE_BENCH_FILE.
#include "GcodeAnalysis/AnalysisEngine.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeCore/GcodeParser.h"

#include <benchmark/benchmark.h>
#include <glm/geometric.hpp>
#include <tbb/info.h>

#include <cstdlib>
#include <iostream>
#include <memory>

using namespace stratavue;

namespace {

constexpr int layerCount = 500;
constexpr int segmentsPerLayer = 8000; // 4,000,000 in all

Segment move(glm::vec2 from, glm::vec2 to, SegmentKind kind, float z, float feedrate, int line)
{
    Segment s;
    s.from = glm::vec3(from, z);
    s.to = glm::vec3(to, z);
    s.kind = kind;
    s.feedrate = feedrate;
    s.extrusion = kind == SegmentKind::travel ? 0.0f : 0.02f * glm::length(to - from);
    s.lineWidth = 0.45f;
    s.sourceLine = line;
    return s;
}

// A 60 mm square part: three wall loops in 1 mm segments, dense infill in 0.5 mm segments, a
// side that leans out over the upper half, a bridge every 50 layers, fast walls every 40.
std::shared_ptr<const PrintJob> generatedJob()
{
    static const std::shared_ptr<const PrintJob> job = [] {
        auto built = std::make_shared<PrintJob>();
        built->source = "generated-4M.gcode";
        built->layerHeight = 0.2;
        int line = 1;
        double clock = 0.0;
        for (int i = 0; i < layerCount; ++i) {
            const float z = 0.2f * float(i + 1);
            const float lean = i > layerCount / 2 ? 0.02f * float(i - layerCount / 2) : 0.0f;
            const float wallFeed = i % 40 == 39 ? 6000.0f : 1800.0f;
            std::vector<Segment> segments;
            segments.reserve(segmentsPerLayer);
            auto add = [&](glm::vec2 from, glm::vec2 to, SegmentKind kind, float feedrate) {
                if (int(segments.size()) < segmentsPerLayer) {
                    segments.push_back(move(from, to, kind, z, feedrate, line++));
                }
            };
            // Walls: split every side into 1 mm moves.
            for (int loop = 0; loop < 3; ++loop) {
                const float inset = 0.45f * float(loop);
                const glm::vec2 corners[4] = {{5 + inset, 5 + inset}, {65 - inset + lean, 5 + inset},
                                              {65 - inset + lean, 65 - inset}, {5 + inset, 65 - inset}};
                const auto kind = loop == 0 ? SegmentKind::perimeterOuter : SegmentKind::perimeterInner;
                for (int side = 0; side < 4; ++side) {
                    const glm::vec2 a = corners[side];
                    const glm::vec2 b = corners[(side + 1) % 4];
                    const int steps = 60;
                    for (int s = 0; s < steps; ++s) {
                        add(a + (b - a) * (float(s) / steps), a + (b - a) * (float(s + 1) / steps), kind, wallFeed);
                    }
                }
            }
            if (i % 50 == 25) {
                add({65 + lean, 35}, {100, 35}, SegmentKind::bridge, 1200);
            }
            // Infill: lines 0.5 mm apart, each in 0.5 mm moves, until the layer is full.
            float y = 6.5f;
            bool forward = i % 2 == 0;
            while (int(segments.size()) < segmentsPerLayer) {
                const float x0 = forward ? 6.5f : 63.5f;
                const float x1 = forward ? 63.5f : 6.5f;
                const int steps = 114;
                for (int s = 0; s < steps; ++s) {
                    add({x0 + (x1 - x0) * float(s) / steps, y}, {x0 + (x1 - x0) * float(s + 1) / steps, y},
                        SegmentKind::infill, 4800);
                }
                add({x1, y}, {x1, y + 0.5f}, SegmentKind::travel, 9000);
                y = y + 0.5f > 63.5f ? 6.5f : y + 0.5f;
                forward = !forward;
            }
            Layer layer;
            layer.id = i;
            layer.z = z;
            layer.startTime = Seconds{clock};
            layer.segments = SegmentList(std::move(segments));
            clock += 30.0 + double(i % 11);
            built->layers.push_back(std::move(layer));
        }
        built->estimatedDuration = Seconds{clock};
        built->bounds.expand({0, 0, 0});
        built->bounds.expand({100, 70, 0.2f * layerCount});
        return std::shared_ptr<const PrintJob>(std::move(built));
    }();
    return job;
}

double oneCoreSeconds = 0.0; // baseline of this run, for the speed-up

enum class Role { baseline, compared, alone };

void analyse(benchmark::State& state, const std::shared_ptr<const PrintJob>& job, int threads, Role role)
{
    AnalysisEngine engine(AnalysisEngine::defaultDetectors(), AnalysisEngine::defaultPrintDetectors(),
                          AnalysisEngine::arenaScheduler(threads));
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
    state.counters["segments/s"] = benchmark::Counter(double(job->segmentCount()) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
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
    static const auto job = std::make_shared<const PrintJob>(
        GcodeParser{}.parseSynchronously(file, [](const ParseProgress&) {}));
    analyse(state, job, tbb::info::default_concurrency(), Role::alone);
}
BENCHMARK(BM_AnalyseBenchFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

BENCHMARK_MAIN();
