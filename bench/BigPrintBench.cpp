// A big print from loading to playback: a generated job of 12,000,000 segments in 2,000 layers of
// 0.05 mm (three quarters of them sub-millimetre fuzzy-skin moves), or the file named by
// STRATAVUE_BENCH_FILE, loaded into a scene and drawn off screen at 1280 × 720 on whatever OpenGL the
// machine offers (Mesa's software renderer in CI: LIBGL_ALWAYS_SOFTWARE=1).
//
// Run one benchmark per process for clean memory figures (--benchmark_filter=BM_LoadAndTwoFrames):
// the peak resident memory is reset when each benchmark starts. An empty frame of the same size is the
// baseline of the frame times.
#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeRender/GL/GLCheck.h"
#include "GcodeRender/GL/GLRenderError.h"
#include "GcodeRender/GL/OffscreenRenderer.h"
#include "GcodeRender/GL/RenderTarget.h"
#include "GcodeRender/GL/SceneCamera.h"
#include "GcodeRender/GL/SceneDrawList.h"
#include "GcodeRender/GL/SceneRenderer.h"
#include "GcodeRender/PrintJobScene.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/ProcessMemory.h"
#include "bench/support/SyntheticPrint.h"
#include "tests/GcodeRenderGL/PictureDifference.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace stratavue;

namespace {

constexpr float layerHeight = 0.05f;

// Four cylinders of 45 mm radius on a 2 × 2 grid, 6,000 moves a layer in 2,000 layers: per cylinder
// a fuzzy-skin outer wall of 1,125 moves of about 0.25 mm jittered by ±0.15 mm, an inner wall of 60
// and sparse infill lines 3 mm apart, turned by 90° every layer.
const PrintJob& job()
{
    static const PrintJob made = [] {
        if (const char* file = std::getenv("STRATAVUE_BENCH_FILE"); file != nullptr && *file != '\0') {
            return GcodeParser().parseSynchronously(std::filesystem::path(file), [](const auto&) {});
        }
        bench::SyntheticPrint print = bench::SyntheticPrint::bigPrint();
        print.layerHeight = layerHeight;
        return print.job();
    }();
    return made;
}

PrintHeader header()
{
    PrintHeader h;
    h.layerHeight = job().layerHeight.value_or(layerHeight);
    h.filament = job().filament;
    return h;
}

double seconds(std::chrono::steady_clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

std::shared_ptr<PrintJobScene> loadScene()
{
    auto scene = std::make_shared<PrintJobScene>();
    scene->load(header(), glm::vec2(250.0f, 210.0f));
    scene->appendLayers(job().layers);
    scene->finishLoading(job());
    return scene;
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

SceneCamera viewCamera(const PrintJobScene& scene)
{
    return SceneCamera::threeQuarter(scene.cameraTargetPosition(), scene.framingDistance());
}

// Baseline: an empty frame at the same size.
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
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// A process that has the job loads its scene and draws two frames: time of each step and the peak
// resident memory, in bytes per segment beside the job's own.
void BM_LoadAndTwoFrames(benchmark::State& state)
{
    const PrintJob& loaded = job();
    const auto jobBytes = static_cast<double>(bench::residentBytes());
    bench::resetPeakResident();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::shared_ptr<PrintJobScene> scene = loadScene();
        const auto built = std::chrono::steady_clock::now();
        auto renderer = makeRenderer(state);
        if (!renderer) {
            return;
        }
        const SceneCamera camera = viewCamera(*scene);
        const auto ready = std::chrono::steady_clock::now();
        renderer->render(scene, camera);
        const auto first = std::chrono::steady_clock::now();
        state.counters["firstFrameVertexMiB"] =
            static_cast<double>(renderer->lastStats().uploadedVertexBytes) / 1048576.0;
        SceneCamera turned = camera;
        turned.azimuth += 0.05f;
        renderer->render(scene, turned);
        const auto second = std::chrono::steady_clock::now();
        state.counters["scene_s"] = seconds(built - start);
        state.counters["firstFrame_s"] = seconds(first - ready);
        state.counters["secondFrame_s"] = seconds(second - first);
        state.counters["secondFrameVertexMiB"] =
            static_cast<double>(renderer->lastStats().uploadedVertexBytes) / 1048576.0;
    }
    const double segments = static_cast<double>(loaded.segmentCount());
    const auto peak = static_cast<double>(bench::peakResidentBytes());
    state.counters["segments"] = segments;
    state.counters["peak_GB"] = peak / 1e9;
    state.counters["job_B/seg"] = jobBytes / segments;
    state.counters["beyondJob_B/seg"] = (peak - jobBytes) / segments;
}
BENCHMARK(BM_LoadAndTwoFrames)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The scene shared by the frame benchmarks, drawn once by their renderer.
struct Drawn {
    std::shared_ptr<PrintJobScene> scene = loadScene();
    std::unique_ptr<OffscreenRenderer> renderer;
};
// Released by main while the application still exists: the renderer's context must go first.
std::unique_ptr<Drawn>& sharedDrawn()
{
    static std::unique_ptr<Drawn> shared;
    return shared;
}
Drawn& drawn(benchmark::State& state)
{
    std::unique_ptr<Drawn>& shared = sharedDrawn();
    if (!shared) {
        shared = std::make_unique<Drawn>();
    }
    if (!shared->renderer) {
        shared->renderer = makeRenderer(state);
        if (shared->renderer) {
            shared->renderer->render(shared->scene, viewCamera(*shared->scene));
        }
    }
    return *shared;
}

// Frames while the camera orbits (each frame from a new angle), drawn as interactive frames (1) or at
// full quality (0), and the full-quality frame once the view rests (the shadow map kept).
void BM_OrbitFrame(benchmark::State& state)
{
    Drawn& d = drawn(state);
    if (!d.renderer) {
        return;
    }
    d.scene->showAllLayers();
    SceneCamera camera = viewCamera(*d.scene);
    d.renderer->setInteractive(state.range(0) != 0);
    for (auto _ : state) {
        camera.azimuth += 0.02f;
        benchmark::DoNotOptimize(d.renderer->render(d.scene, camera).constBits());
    }
    state.counters["sparseItems"] = static_cast<double>(d.renderer->lastStats().sparseItems);
    state.counters["drawnItems"] = static_cast<double>(d.renderer->lastStats().drawnItems);
    d.renderer->setInteractive(false);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(d.renderer->render(d.scene, camera).constBits());
    state.counters["restFrame_s"] = seconds(std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_OrbitFrame)->Arg(1)->ArgName("interactive")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Playback: the current layer moves between two layers half way up; no vertex may be uploaded.
void BM_PlaybackLayerChange(benchmark::State& state)
{
    Drawn& d = drawn(state);
    if (!d.renderer) {
        return;
    }
    const SceneCamera camera = viewCamera(*d.scene);
    d.renderer->setInteractive(true);
    const auto middle = static_cast<std::int64_t>(d.scene->layerCount() / 2);
    std::size_t vertexBytes = 0;
    std::size_t indexBytes = 0;
    int step = 0;
    for (auto _ : state) {
        d.scene->showLayer(middle + (step++ % 2), 0.5);
        benchmark::DoNotOptimize(d.renderer->render(d.scene, camera).constBits());
        vertexBytes += d.renderer->lastStats().uploadedVertexBytes;
        indexBytes += d.renderer->lastStats().uploadedIndexBytes;
    }
    state.counters["uploadedVertexBytes"] = static_cast<double>(vertexBytes);
    state.counters["uploadedIndexBytes"] = static_cast<double>(indexBytes);
    d.renderer->setInteractive(false);
    d.scene->showAllLayers();
}
BENCHMARK(BM_PlaybackLayerChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

// A colour mode switch on the whole job, laid out on a worker as a window's scene does, with or
// without the layers of the window's quick picture laid out at once: the longest the calling (GUI)
// thread is held by the switch and by adopting the result, and the time until a frame shows the new
// layout.
void BM_ColorModeSwitch(benchmark::State& state)
{
    Drawn& d = drawn(state);
    if (!d.renderer) {
        return;
    }
    const SceneCamera camera = viewCamera(*d.scene);
    d.scene->showAllLayers();
    if (state.range(0) != 0) {
        d.scene->setQuickPicture(SceneRenderer::interactiveFrameLayers());
    }
    std::optional<SceneLayoutJob> handed;
    d.scene->setBackgroundLayouts([&handed](SceneLayoutJob job) { handed = std::move(job); });
    d.renderer->setInteractive(true);
    int step = 0;
    double stall = 0.0;
    double switching = 0.0;
    double shown = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        d.scene->setColorMode(step++ % 2 == 0 ? ColorMode::speed : ColorMode::filament);
        switching = std::max(switching, seconds(std::chrono::steady_clock::now() - start));
        stall = std::max(stall, switching);
        if (!handed) {
            state.SkipWithError("the switch handed no layout off");
            break;
        }
        std::optional<SceneLayoutJob::Result> result;
        std::jthread([&result, job = std::move(*handed)] { result = job.run(); }).join();
        handed.reset();
        const auto adopting = std::chrono::steady_clock::now();
        const bool adopted = result && d.scene->adoptLayouts(std::move(*result));
        stall = std::max(stall, seconds(std::chrono::steady_clock::now() - adopting));
        if (!adopted) {
            state.SkipWithError("the layout was not adopted");
            break;
        }
        benchmark::DoNotOptimize(d.renderer->render(d.scene, camera).constBits());
        shown = std::max(shown, seconds(std::chrono::steady_clock::now() - start));
    }
    d.renderer->setInteractive(false);
    d.scene->setBackgroundLayouts({});
    d.scene->setQuickPicture(std::nullopt);
    state.counters["guiStall_s"] = stall;
    state.counters["switchStall_s"] = switching;
    state.counters["untilShown_s"] = shown;
}
BENCHMARK(BM_ColorModeSwitch)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("quickPicture")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// The full picture at rest from the default view after a layer step (the shadow map drawn again):
// drawn at once as the off-screen renderer draws it (0), or in slices of 40 ms as the scene view builds
// it (1), with the longest slice (the longest the drawing thread is held), the number of slices and the
// time until the picture is complete; or at once and multisampled whatever its size (2), for what
// multisampling costs.
void BM_RestFrame(benchmark::State& state)
{
    Drawn& d = drawn(state);
    if (!d.renderer) {
        return;
    }
    const bool sliced = state.range(0) == 1;
    const bool alwaysMultisampled = state.range(0) == 2; // what multisampling the whole frame costs
    const SceneCamera camera = viewCamera(*d.scene);
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    QOpenGLContext context;
    context.setFormat(format);
    if (!context.create() || !context.makeCurrent(&surface) || currentGL33() == nullptr) {
        state.SkipWithError("no OpenGL 3.3 core context");
        return;
    }
    {
        SceneRenderer renderer;
        RenderTarget target(*currentGL33(), QSize(1280, 720));
        SceneDrawList list;
        renderer.render(list.update(d.scene), camera, target.size(), target.drawFramebuffer());
        // Finished before the timing starts: the first slice would otherwise wait for it.
        currentGL33()->glFinish();
        const auto layers = static_cast<std::int64_t>(d.scene->layerCount());
        std::int64_t step = 0;
        double longest = 0.0;
        double total = 0.0;
        std::size_t slices = 0;
        for (auto _ : state) {
            d.scene->showLayer(layers - 2 + (step++ % 2), 1.0);
            const RenderScene& frame = list.update(d.scene);
            const auto start = std::chrono::steady_clock::now();
            // As the off-screen renderer and the view choose: multisampled unless the frame is too big for it.
            renderer.beginFrame(frame, camera, target.size(), target.drawFramebuffer(true));
            const bool multisampled = alwaysMultisampled || renderer.wantsMultisampling();
            if (!multisampled) {
                renderer.beginFrame(frame, camera, target.size(), target.stagingFramebuffer());
            }
            longest = std::max(longest, seconds(std::chrono::steady_clock::now() - start));
            if (sliced) {
                bool done = false;
                while (!done) {
                    const auto slice = std::chrono::steady_clock::now();
                    done = renderer.continueFrame(std::chrono::milliseconds(40));
                    longest = std::max(longest, seconds(std::chrono::steady_clock::now() - slice));
                    ++slices;
                }
            } else {
                renderer.finishFrame();
            }
            state.counters["multisampled"] = multisampled ? 1.0 : 0.0;
            RenderStats stats = renderer.lastStats();
            if (multisampled) {
                target.resolve(stats);
            } else {
                target.copyStaging(stats);
            }
            currentGL33()->glFinish();
            total += seconds(std::chrono::steady_clock::now() - start);
            state.counters["sparseItems"] = static_cast<double>(stats.sparseItems);
            state.counters["drawnItems"] = static_cast<double>(stats.drawnItems);
            state.counters["shadowRedrawn"] = stats.shadowMapRedrawn ? 1.0 : 0.0;
        }
        const auto iterations = static_cast<double>(state.iterations());
        state.counters["picture_s"] = total / iterations;
        state.counters["longestSlice_s"] = longest;
        state.counters["slices"] = static_cast<double>(slices) / iterations;
    }
    context.doneCurrent();
    d.scene->showAllLayers();
}
BENCHMARK(BM_RestFrame)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("mode")
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(2);

// Pictures of the print moving and at rest, from three-quarter, the side and above: the share of the
// print's pixels that differ between the two (beyond a small colour tolerance, as the renderer's tests
// compare them), and the pictures as PNG files in the folder STRATAVUE_BENCH_PICTURES names, for people
// to look at.
void BM_Pictures(benchmark::State& state)
{
    Drawn& d = drawn(state);
    if (!d.renderer) {
        state.SkipWithError("no renderer");
        return;
    }
    const char* folder = std::getenv("STRATAVUE_BENCH_PICTURES");
    d.scene->showAllLayers();
    const glm::vec3 target = d.scene->cameraTargetPosition();
    const float distance = d.scene->framingDistance();
    struct View {
        const char* name;
        SceneCamera camera;
    };
    const View views[] = {{"side", SceneCamera::looking(target, {1.0f, 0.08f, 0.2f}, distance * 0.7f)},
                          {"above", SceneCamera::looking(target, {0.05f, 1.0f, 0.1f}, distance * 0.7f)},
                          {"three-quarter", viewCamera(*d.scene)}};
    for (auto _ : state) {
        for (const View& view : views) {
            d.renderer->setInteractive(false);
            const QImage atRest = d.renderer->render(d.scene, view.camera).copy();
            d.renderer->setInteractive(true);
            const QImage moving = d.renderer->render(d.scene, view.camera).copy();
            d.renderer->setInteractive(false);
            QImage marked;
            const test::PictureDifference difference =
                test::pictureDifference(atRest, moving, d.scene->studio().filamentColor, &marked);
            state.counters[std::string("differing_") + view.name] = difference.share();
            if (folder == nullptr || *folder == '\0') {
                continue;
            }
            const auto save = [&](const QImage& picture, const char* what) {
                const std::string path = std::string(folder) + "/big-print-" + what + "-" + view.name + ".png";
                if (!picture.save(QString::fromStdString(path))) {
                    state.SkipWithError("a picture could not be saved");
                }
            };
            save(moving, "moving");
            save(atRest, "at-rest");
            save(marked, "differing");
        }
    }
}
BENCHMARK(BM_Pictures)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenPlatformUnlessNamed();
    QGuiApplication application(argc, argv);
    const auto describeJob = [] {
        const auto start = std::chrono::steady_clock::now();
        const PrintJob& loaded = job();
        std::printf("job: %zu layers, %zu segments, ready in %.1f s\n", loaded.layers.size(), loaded.segmentCount(),
                    seconds(std::chrono::steady_clock::now() - start));
    };
    return bench::runSelectedBenchmarks(argc, argv, describeJob, [] { sharedDrawn().reset(); });
}
