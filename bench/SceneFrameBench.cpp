// Off-screen frames of a generated print job scene of 1,000,000 segments in 2,000 layers at 1280 × 720,
// drawn through the scene's draw list, on whatever OpenGL the machine offers (Mesa's software renderer
// in CI: LIBGL_ALWAYS_SOFTWARE=1). An empty frame of the same size is the baseline.
#include "GcodeCore/PrintJob.h"
#include "GcodeRender/GL/GLRenderError.h"
#include "GcodeRender/GL/OffscreenRenderer.h"
#include "GcodeRender/GL/SceneCamera.h"
#include "GcodeRender/GL/SceneDrawList.h"
#include "GcodeRender/PrintJobScene.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace stratavue;

namespace {

constexpr int layerCount = 2000;
constexpr int segmentsPerLayer = 500;  // 1,000,000 segments
constexpr int shownLayer = 1000;       // the 1,001st layer, index 1000 of 0 … 1999
constexpr float layerHeight = 0.1f;
constexpr float filamentArea = 2.4052818f;  // mm², 1.75 mm filament

// The print of OffscreenRenderBench, as segments: per 0.1 mm layer one loop of 500 moves that wanders a
// little from layer to layer, every 25th move a travel. Its frames there, drawn from hand-made meshes,
// are the reference for these.
std::vector<Layer> generatedLayers() {
    std::vector<Layer> layers;
    layers.reserve(layerCount);
    for (int i = 0; i < layerCount; ++i) {
        const float z = layerHeight * static_cast<float>(i + 1);
        const float radius = 20.0f + 5.0f * std::sin(static_cast<float>(i) * 0.01f);
        std::vector<Segment> segments;
        segments.reserve(segmentsPerLayer);
        for (int k = 0; k < segmentsPerLayer; ++k) {
            const float a0 = 6.2831853f * static_cast<float>(k) / segmentsPerLayer;
            const float a1 = 6.2831853f * static_cast<float>(k + 1) / segmentsPerLayer;
            const float wobble = 1.0f + 0.15f * std::cos(a0 * 4.0f);
            Segment s;
            s.kind = k % 25 == 0 ? SegmentKind::travel : SegmentKind::perimeterOuter;
            s.from = {125.0f + radius * wobble * std::cos(a0), 105.0f + radius * wobble * std::sin(a0), z};
            s.to = {125.0f + radius * wobble * std::cos(a1), 105.0f + radius * wobble * std::sin(a1), z};
            s.feedrate = s.kind == SegmentKind::travel ? 9000.0f : 1800.0f;
            // Filament for a 0.45 mm wide line, the width OffscreenRenderBench draws.
            s.extrusion = s.kind == SegmentKind::travel ? 0.0f : 0.45f * layerHeight * s.length() / filamentArea;
            segments.push_back(s);
        }
        Layer layer;
        layer.id = i;
        layer.z = z;
        layer.segments = SegmentList(std::move(segments));
        layers.push_back(std::move(layer));
    }
    return layers;
}

// The scene, filled once as a loaded document's is: header, layers, finished job.
const std::shared_ptr<PrintJobScene>& scene() {
    static const std::shared_ptr<PrintJobScene> built = [] {
        PrintJob job;
        job.layers = generatedLayers();
        for (const Layer& layer : job.layers) {
            for (const Segment& s : layer.segments) {
                if (s.kind != SegmentKind::travel) {
                    job.bounds.expand(s.from);
                    job.bounds.expand(s.to);
                }
            }
        }
        job.layerHeight = layerHeight;
        job.durationSource = PrintJob::DurationSource::slicer;
        auto made = std::make_shared<PrintJobScene>();
        PrintHeader header;
        header.layerHeight = layerHeight;
        made->load(header, glm::vec2(250.0f, 210.0f));
        made->appendLayers(job.layers);
        made->finishLoading(job);
        return made;
    }();
    return built;
}

SceneCamera viewCamera() {
    return SceneCamera::threeQuarter(scene()->cameraTargetPosition(), scene()->framingDistance());
}

std::unique_ptr<OffscreenRenderer> makeRenderer(benchmark::State& state) {
    try {
        return std::make_unique<OffscreenRenderer>(QSize(1280, 720));
    } catch (const GLRenderError& error) {
        state.SkipWithError(error.what());
        return nullptr;
    }
}

double milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Baseline: an empty frame (clear, resolve of the multisampled buffer, read-back) at the same size.
void BM_EmptyFrame(benchmark::State& state) {
    auto renderer = makeRenderer(state);
    if (!renderer) {
        return;
    }
    const RenderScene empty;
    const SceneCamera camera = SceneCamera::threeQuarter(glm::vec3(0.0f), 1.0f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer->render(empty, camera).constBits());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames per second of the whole print on its plate from the view's three-quarter camera, scene
// and camera unchanged (no upload, the shadow map kept).
void BM_SceneFrame(benchmark::State& state) {
    scene()->showAllLayers();
    auto renderer = makeRenderer(state);
    if (!renderer) {
        return;
    }
    const SceneCamera camera = viewCamera();
    renderer->render(scene(), camera);  // uploads once
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer->render(scene(), camera).constBits());
    }
    const RenderStats& stats = renderer->lastStats();
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["drawCalls"] = static_cast<double>(stats.drawCalls);
    state.counters["items"] = static_cast<double>(stats.drawnItems);
    state.counters["uploadedBytes"] = static_cast<double>(stats.uploadedVertexBytes + stats.uploadedIndexBytes);
    state.counters["shadowRedrawn"] = stats.shadowMapRedrawn ? 1.0 : 0.0;
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Layer 1,000 of 2,000 shown from scratch: a renderer that holds nothing, the scene showing every
// layer; the scene hides the layers above, the draw list is read whole, every layer's mesh is
// uploaded and the first frame drawn.
void BM_ShowLayerFromScratch(benchmark::State& state) {
    const SceneCamera camera = viewCamera();
    double sceneAndList = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        scene()->showAllLayers();
        auto renderer = makeRenderer(state);
        if (!renderer) {
            return;  // skipped with the error; timing stays paused
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        scene()->showLayer(shownLayer, 1.0);
        SceneDrawList list;
        benchmark::DoNotOptimize(list.update(scene()).items.data());
        sceneAndList += milliseconds(std::chrono::steady_clock::now() - start);
        benchmark::DoNotOptimize(renderer->render(scene(), camera).constBits());
        state.counters["uploadedMiB"] =
            static_cast<double>(renderer->lastStats().uploadedVertexBytes + renderer->lastStats().uploadedIndexBytes) /
            (1024.0 * 1024.0);
        state.PauseTiming();
        renderer.reset();
        state.ResumeTiming();
    }
    state.counters["sceneAndList_ms"] = sceneAndList / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ShowLayerFromScratch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Moving between layers 1,000 and 1,001 (half drawn) on a renderer that holds the meshes: draw items
// only, no upload; the shadow map is drawn again as its casters change.
void BM_ShowLayerChange(benchmark::State& state) {
    auto renderer = makeRenderer(state);
    if (!renderer) {
        return;
    }
    const SceneCamera camera = viewCamera();
    scene()->showAllLayers();
    renderer->render(scene(), camera);
    std::size_t uploaded = 0;
    int step = 0;
    for (auto _ : state) {
        scene()->showLayer(shownLayer + (step++ % 2), 0.5);
        benchmark::DoNotOptimize(renderer->render(scene(), camera).constBits());
        uploaded += renderer->lastStats().uploadedVertexBytes + renderer->lastStats().uploadedIndexBytes;
    }
    state.counters["uploadedBytes"] = static_cast<double>(uploaded);
}
BENCHMARK(BM_ShowLayerChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// The draw list's own share of a layer change: the scene's showLayer and the list's update, no drawing.
void BM_DrawListLayerChange(benchmark::State& state) {
    scene()->showAllLayers();
    SceneDrawList list;
    list.update(scene());
    int step = 0;
    for (auto _ : state) {
        scene()->showLayer(shownLayer + (step++ % 2), 0.5);
        benchmark::DoNotOptimize(list.update(scene()).items.data());
    }
    state.counters["items"] = static_cast<double>(list.renderScene().items.size());
}
BENCHMARK(BM_DrawListLayerChange)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::shared_ptr<PrintJobScene>& built = scene();
    std::printf("generated scene: %zu layers, %lld segments, %s meshes, built in %.0f ms\n", built->layerCount(),
                static_cast<long long>(built->totalSegments()),
                built->quality() == RenderQuality::prism ? "prism" : "ribbon",
                milliseconds(std::chrono::steady_clock::now() - start));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
