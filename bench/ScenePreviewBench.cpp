// The scene view of a generated 10,000,000-segment print (4,000 layers of 2,500 moves) at 1280 × 720
// on the X display it runs on (xvfb-run, Mesa's software OpenGL: LIBGL_ALWAYS_SOFTWARE=1): a hover
// move with the bubble, a layer change during playback and an orbit frame, against an empty frame of
// the same view as the baseline; and the resident memory of the job, its scene and its GPU buffers
// per segment. STRATAVUE_BENCH_SEGMENTS_PER_LAYER changes the size (2,500 by default).
#include "GcodeCore/PrintJob.h"
#include "GcodeRender/PrintJobScene.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Player/DocumentViewState.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Player/PlayerScene.h"
#include "Stratavue/Scene/ScenePreview.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/ProcessMemory.h"
#include "bench/support/SyntheticPrint.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>

using namespace stratavue;

namespace {

constexpr int layerCount = 4000;
constexpr float layerHeight = 0.1f;

int segmentsPerLayer()
{
    const int asked = qEnvironmentVariableIntValue("STRATAVUE_BENCH_SEGMENTS_PER_LAYER");
    return asked > 0 ? asked : 2500;
}

// Per 0.1 mm layer one loop that wanders a little from layer to layer, every 25th move a travel.
PrintJob generatedJob()
{
    bench::SyntheticPrint print = bench::SyntheticPrint::wanderingLoop(layerCount, segmentsPerLayer(), layerHeight);
    print.layerSeconds = 3.0;
    return print.job();
}

// One document's worth: the job, its scene, the player and the view, made once.
struct Document {
    QTemporaryDir folder;
    QSettings store{folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    InMemoryKeyStore keys;
    StudioSettings settings{store, keys};
    std::shared_ptr<const PrintJob> job;
    std::shared_ptr<PrintJobScene> scene = std::make_shared<PrintJobScene>();
    std::unique_ptr<PrintJobPlayerScene> playerScene;
    std::unique_ptr<PlayerController> controller;
    DocumentViewState viewState;
    ScenePreview view;
    double bytesPerSegment = 0.0;

    Document()
    {
        const std::int64_t before = bench::residentBytes();
        PrintJob made = generatedJob();
        PrintHeader header;
        header.layerHeight = layerHeight;
        scene->load(header, glm::vec2(250.0f, 210.0f));
        scene->appendLayers(made.layers);
        scene->finishLoading(made);
        job = std::make_shared<const PrintJob>(std::move(made));
        playerScene = std::make_unique<PrintJobPlayerScene>(*scene);
        controller = std::make_unique<PlayerController>(job, *playerScene, settings);
        controller->cancelKinematics();
        view.resize(1280, 720);
        view.setScene(scene);
        view.setPresentKinds(job->presentKinds());
        view.setPlayer(controller.get(), &viewState);
        view.show();
        view.activateWindow();
        QApplication::setActiveWindow(&view);
        for (int i = 0; i < 50 && view.framesDrawn() == 0; ++i) {
            QCoreApplication::processEvents();
            view.repaint();
        }
        bytesPerSegment =
            static_cast<double>(bench::residentBytes() - before) / static_cast<double>(job->segmentCount());
    }

    void drawFrame()
    {
        view.repaint();
        QCoreApplication::processEvents();
    }
};

Document& document()
{
    static Document* made = new Document; // lives until the process ends, with the application
    return *made;
}

void hover(QWidget& view, QPointF at)
{
    QMouseEvent event(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
}

// Baseline: a frame of the same view with no print in it.
void BM_EmptyViewFrame(benchmark::State& state)
{
    static ScenePreview* empty = [] {
        auto* view = new ScenePreview;
        view->resize(1280, 720);
        view->show();
        return view;
    }();
    for (auto _ : state) {
        empty->repaint();
        QCoreApplication::processEvents();
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmptyViewFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A pointer move over the print with the bubble showing: the hover pick and the bubble's own repaint.
void BM_HoverMove(benchmark::State& state)
{
    Document& d = document();
    d.drawFrame();
    QCoreApplication::processEvents();
    const std::uint64_t frames = d.view.framesDrawn();
    int step = 0;
    for (auto _ : state) {
        hover(d.view, QPointF(600 + step % 40, 380 + step % 7));
        ++step;
        QCoreApplication::processEvents();
    }
    state.counters["glFrames"] = static_cast<double>(d.view.framesDrawn() - frames);
    state.counters["bubble"] = d.view.hoverBubble().isShowingBubble() ? 1.0 : 0.0;
    state.counters["residentBytesPerSegment"] = d.bytesPerSegment;
}
BENCHMARK(BM_HoverMove)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The hover's own work for one pointer position: one box cut at the current layer, one ray, one
// binary search over the layers; no widget painted.
void BM_HoverPick(benchmark::State& state)
{
    Document& d = document();
    const QSizeF size(d.view.size());
    int step = 0;
    bool found = false;
    for (auto _ : state) {
        const auto content = d.view.hoverContent(QPointF(600 + step % 40, 380 + step % 7), size);
        found = content.has_value();
        benchmark::DoNotOptimize(content);
        ++step;
    }
    state.counters["found"] = found ? 1.0 : 0.0;
}
BENCHMARK(BM_HoverPick)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Playback moving between layers 2,000 and 2,001 (half drawn), each step drawn: draw ranges only.
void BM_LayerChangeDuringPlayback(benchmark::State& state)
{
    Document& d = document();
    PlaybackViewModel& playback = d.controller->playback();
    std::size_t uploaded = 0;
    double stepMilliseconds = 0.0;
    int step = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        playback.setPosition((2000.0 + (step++ % 2) + 0.5) / layerCount);
        d.controller->applyPlayback();
        stepMilliseconds += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        d.drawFrame();
        uploaded += d.view.lastStats().uploadedVertexBytes + d.view.lastStats().uploadedIndexBytes;
    }
    state.counters["uploadedBytes"] = static_cast<double>(uploaded);
    // The playback step and scene call alone, without the frame.
    state.counters["step_ms"] = stepMilliseconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LayerChangeDuringPlayback)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One orbit step of a drag, drawn, with the whole print shown.
void BM_OrbitFrame(benchmark::State& state)
{
    Document& d = document();
    d.controller->playback().setPosition(1.0);
    d.controller->applyPlayback();
    d.drawFrame();
    for (auto _ : state) {
        d.view.orbit({2.0f, 0.0f});
        d.drawFrame();
    }
    state.counters["items"] = static_cast<double>(d.view.lastStats().drawnItems);
    state.counters["uploadedBytes"] =
        static_cast<double>(d.view.lastStats().uploadedVertexBytes + d.view.lastStats().uploadedIndexBytes);
}
BENCHMARK(BM_OrbitFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "The scene view needs a display: run under xvfb-run with QT_QPA_PLATFORM=xcb.\n");
        return 1;
    }
    // The document is made by the first benchmark that needs it, after the empty baseline.
    return bench::runSelectedBenchmarks(argc, argv, {}, [] {
        const Document& d = document();
        std::printf("generated job: %zu layers, %zu segments; resident memory of job, scene and GPU buffers: %.1f "
                    "bytes per segment\n",
                    d.job->layers.size(), d.job->segmentCount(), d.bytesPerSegment);
    });
}
