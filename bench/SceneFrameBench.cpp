// Off-screen frames of a generated print job scene of 1,000,000 segments in 2,000 layers at 1280 × 720,
// drawn through the scene's draw list, on whatever OpenGL the machine offers (Mesa's software renderer
// in CI: LIBGL_ALWAYS_SOFTWARE=1). An empty frame of the same size is the baseline.
#include "GcodeCore/PrintJob.h"
#include "GcodeRender/GL/GLRenderError.h"
#include "GcodeRender/GL/OffscreenRenderer.h"
#include "GcodeRender/GL/SceneCamera.h"
#include "GcodeRender/GL/SceneDrawList.h"
#include "GcodeRender/PrintJobScene.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/SyntheticPrint.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace stratavue;

namespace {

constexpr int layerCount = 2000;
constexpr int segmentsPerLayer = 500; // 1,000,000 segments
constexpr int shownLayer = 1000;      // the 1,001st layer, index 1000 of 0 … 1999
constexpr float layerHeight = 0.1f;

// The scene, filled once as a loaded document's is: header, layers, finished job.
const std::shared_ptr<PrintJobScene>& scene()
{
    static const std::shared_ptr<PrintJobScene> built = [] {
        // The print OffscreenRenderBench draws from its own meshes: its frames there are the
        // reference for these.
        const PrintJob job = bench::SyntheticPrint::wanderingLoop(layerCount, segmentsPerLayer, layerHeight).job();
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

SceneCamera viewCamera()
{
    return SceneCamera::threeQuarter(scene()->cameraTargetPosition(), scene()->framingDistance());
}

std::unique_ptr<OffscreenRenderer> makeRenderer(benchmark::State& state)
{
    try {
        return std::make_unique<OffscreenRenderer>(QSize(1280, 720));
    } catch (const GLRenderError& error) {
        state.SkipWithError(error.what());
        return nullptr;
    }
}

double milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Baseline: an empty frame (clear, resolve of the multisampled buffer, read-back) at the same size.
void BM_EmptyFrame(benchmark::State& state)
{
    auto renderer = makeRenderer(state);
    if (!renderer) {
        return;
    }
    const RenderScene empty;
    const SceneCamera camera = SceneCamera::threeQuarter(glm::vec3(0.0f), 1.0f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer->render(empty, camera).constBits());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames per second of the whole print on its plate from the view's three-quarter camera, scene
// and camera unchanged (no upload, the shadow map kept).
void BM_SceneFrame(benchmark::State& state)
{
    scene()->showAllLayers();
    auto renderer = makeRenderer(state);
    if (!renderer) {
        return;
    }
    const SceneCamera camera = viewCamera();
    renderer->render(scene(), camera); // uploads once
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer->render(scene(), camera).constBits());
    }
    const RenderStats& stats = renderer->lastStats();
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["drawCalls"] = static_cast<double>(stats.drawCalls);
    state.counters["items"] = static_cast<double>(stats.drawnItems);
    state.counters["uploadedBytes"] = static_cast<double>(stats.uploadedVertexBytes + stats.uploadedIndexBytes);
    state.counters["shadowRedrawn"] = stats.shadowMapRedrawn ? 1.0 : 0.0;
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Layer 1,000 of 2,000 shown from scratch: a renderer that holds nothing, the scene showing every
// layer; the scene hides the layers above, the draw list is read whole, every layer's mesh is
// uploaded and the first frame drawn.
void BM_ShowLayerFromScratch(benchmark::State& state)
{
    const SceneCamera camera = viewCamera();
    double sceneAndList = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        scene()->showAllLayers();
        auto renderer = makeRenderer(state);
        if (!renderer) {
            return; // skipped with the error; timing stays paused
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
void BM_ShowLayerChange(benchmark::State& state)
{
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
void BM_DrawListLayerChange(benchmark::State& state)
{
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

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenPlatformUnlessNamed();
    QGuiApplication application(argc, argv);
    return bench::runSelectedBenchmarks(argc, argv, [] {
        const auto start = std::chrono::steady_clock::now();
        const std::shared_ptr<PrintJobScene>& built = scene();
        std::printf("generated scene: %zu layers, %lld segments, %s meshes, built in %.0f ms\n", built->layerCount(),
                    static_cast<long long>(built->totalSegments()),
                    built->quality() == RenderQuality::prism ? "prism" : "ribbon",
                    milliseconds(std::chrono::steady_clock::now() - start));
    });
}
