// The replay engine on large jobs: a clock tick with applyPlayback on a 10,000,000-segment job
// (the step unchanged, and one step further with its scene call), the re-timing of a
// 40,000,000-segment job off the GUI thread with the longest stall of the GUI event loop
// meanwhile, and an analysis of a 4,000,000-segment job through the view model against the
// engine alone.
#include "GcodeAnalysis/AnalysisEngine.h"
#include "GcodeCore/MotionKinematics.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeRender/PrintJobScene.h"
#include "Stratavue/Analysis/AnalysisRepository.h"
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Player/BackgroundKinematics.h"
#include "Stratavue/Player/PlaybackClock.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Player/PlayerScene.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/GuiStallProbe.h"
#include "bench/support/SyntheticPrint.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace stratavue;

namespace {

constexpr double layerSeconds = 60.0;

// Layers as a slicer lays them out: perimeter loops, travels and back-and-forth infill.
std::shared_ptr<const PrintJob> makeJob(int layers, int segmentsPerLayer)
{
    bench::SyntheticPrint print = bench::SyntheticPrint::islands(layers, segmentsPerLayer);
    print.layerSeconds = layerSeconds;
    print.source = "/nonexistent/bench.gcode";
    return print.sharedJob();
}

const std::shared_ptr<const PrintJob>& tenMillion()
{
    static const auto job = makeJob(1000, 10000);
    return job;
}

const std::shared_ptr<const PrintJob>& fortyMillion()
{
    static const auto job = makeJob(2000, 20000);
    return job;
}

// A scene that only counts its calls: the player's own cost.
class CountingScene final : public PlayerScene {
public:
    void showLayer(std::int64_t, double) override { ++shows; }
    void setColorMode(ColorMode) override {}
    void setStudio(const StudioStyle&) override {}
    void setFilter(SegmentFilter) override {}
    void setSectionCut(const SectionCut&) override {}
    void setToolColors(std::vector<RenderColor>) override {}
    void setRiskOverlay(RiskOverlay) override {}
    void setPlateSize(glm::vec2) override {}
    void setFocus(std::optional<BoundingBox>, std::optional<std::uint8_t>) override {}
    std::int64_t shows = 0;
};

struct Settings {
    QTemporaryDir folder;
    QSettings store{folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    InMemoryKeyStore keys;
    StudioSettings settings{store, keys};
};

// Ticks of a clock on a manual time source; each tick moves the print by `printStep`.
void tick(benchmark::State& state, Seconds printStep, std::int64_t expectedShowsPerTick)
{
    Settings settings;
    CountingScene scene;
    auto now = std::chrono::steady_clock::time_point{};
    PlayerController::Options options;
    options.clock = [&] { return now; };
    PlayerController controller(tenMillion(), scene, settings.settings, options);
    controller.cancelKinematics();
    controller.playback().setSpeed(PlaybackSpeed::times(1));
    controller.playback().setPosition(0.25);
    controller.playback().setPlaying(true);
    const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(printStep);
    std::int64_t shows = 0;
    std::int64_t ticks = 0;
    for (auto _ : state) {
        now += step;
        controller.clock().tick();
        if (controller.playback().storedPosition() > 0.9) {
            // Never let the replay reach its end: start again from a quarter, untimed.
            state.PauseTiming();
            shows += scene.shows;
            ticks += 1;
            controller.playback().setPosition(0.25);
            scene.shows = 0;
            ticks -= 1;
            state.ResumeTiming();
        }
        ++ticks;
    }
    shows += scene.shows;
    state.counters["sceneCallsPerTick"] = double(shows) / double(std::max<std::int64_t>(ticks, 1)) /
                                          double(std::max<std::int64_t>(expectedShowsPerTick, 1));
}

// Making the player of a loaded job on the GUI thread (its table of deposited filament is one
// pass over the segments, spread over the cores), against one plain pass over the segments.
void BM_PlainPassOverSegments(benchmark::State& state)
{
    const auto& job = state.range(0) == 10 ? tenMillion() : fortyMillion();
    for (auto _ : state) {
        double sum = 0.0;
        for (const Layer& layer : job->layers) {
            for (const Segment& segment : layer.segments) {
                sum += segment.extrusion;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainPassOverSegments)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_PlayerCreation(benchmark::State& state)
{
    const auto& job = state.range(0) == 10 ? tenMillion() : fortyMillion();
    Settings settings;
    CountingScene scene;
    for (auto _ : state) {
        PlayerController controller(job, scene, settings.settings);
        state.PauseTiming();
        controller.cancelKinematics();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlayerCreation)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

// Baseline: the playback's own step and layer lookup, without the controller.
void BM_AdvanceOnly(benchmark::State& state)
{
    PlaybackViewModel playback(tenMillion());
    playback.setSpeed(PlaybackSpeed::times(1));
    playback.setPosition(0.25);
    playback.setPlaying(true);
    for (auto _ : state) {
        playback.advance(Seconds{1e-9});
        benchmark::DoNotOptimize(playback.currentLayer());
    }
}
BENCHMARK(BM_AdvanceOnly);

// 1 ns of print per tick: the shown step never changes, the scene is not called.
void BM_TickSameStep(benchmark::State& state) { tick(state, Seconds{1e-9}, 1); }
BENCHMARK(BM_TickSameStep);

// One step of the layer (60 s / 512) per tick: one scene call each time.
void BM_TickNextStep(benchmark::State& state)
{
    tick(state, Seconds{layerSeconds / PlayerController::stepsPerLayer}, 1);
}
BENCHMARK(BM_TickNextStep);

// The real scene's share of a step change, for scale: showLayer on a drawn 2,000,000-segment scene.
void BM_TickNextStepDrawnScene(benchmark::State& state)
{
    static const auto job = makeJob(1000, 2000);
    PrintJobScene drawn;
    drawn.load(PrintHeader{});
    drawn.appendLayers(job->layers);
    drawn.finishLoading(*job);
    struct Adapter final : PlayerScene {
        explicit Adapter(PrintJobScene& s) : scene(s) {}
        void showLayer(std::int64_t index, double fraction) override { scene.showLayer(index, fraction); }
        void setColorMode(ColorMode) override {}
        void setStudio(const StudioStyle&) override {}
        void setFilter(SegmentFilter) override {}
        void setSectionCut(const SectionCut&) override {}
        void setToolColors(std::vector<RenderColor>) override {}
        void setRiskOverlay(RiskOverlay) override {}
        void setPlateSize(glm::vec2) override {}
        void setFocus(std::optional<BoundingBox>, std::optional<std::uint8_t>) override {}
        PrintJobScene& scene;
    } adapter(drawn);
    Settings settings;
    auto now = std::chrono::steady_clock::time_point{};
    PlayerController::Options options;
    options.clock = [&] { return now; };
    PlayerController controller(job, adapter, settings.settings, options);
    controller.cancelKinematics();
    controller.playback().setSpeed(PlaybackSpeed::times(1));
    controller.playback().setPosition(0.25);
    controller.playback().setPlaying(true);
    const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        Seconds{layerSeconds / PlayerController::stepsPerLayer});
    for (auto _ : state) {
        now += step;
        controller.clock().tick();
        if (controller.playback().storedPosition() > 0.9) {
            state.PauseTiming();
            controller.playback().setPosition(0.25);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_TickNextStepDrawnScene);

// Baseline: the schedule computed directly on the calling thread.
void BM_RetimeDirect(benchmark::State& state)
{
    const auto& job = fortyMillion();
    for (auto _ : state) {
        benchmark::DoNotOptimize(MotionKinematics::schedule(*job, MotionKinematics::Limits(4000.0)));
    }
}
BENCHMARK(BM_RetimeDirect)->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs `startWork` and the GUI event loop until the work quits it, while the loop keeps a 5 ms
// timer; reported: time to result and the longest gap between two timer ticks.
void probeStall(benchmark::State& state, const std::function<void(QEventLoop&)>& startWork)
{
    double longestGapMs = 0.0;
    for (auto _ : state) {
        const bench::GuiStall stall = bench::probeGuiStall(startWork);
        longestGapMs = std::max(longestGapMs, stall.longestGapMs);
        state.SetIterationTime(stall.seconds);
    }
    state.counters["longestGuiStallMs"] = longestGapMs;
}

// A printer change: the re-timing runs on a worker while the GUI thread waits for its result.
void BM_RetimeThroughPlayer(benchmark::State& state)
{
    Settings settings;
    CountingScene scene;
    PlayerController controller(fortyMillion(), scene, settings.settings);
    // The player's own start-up work (deposits, first re-timing) ends before the measure.
    while (!controller.kinematics() || !controller.playback().hasDepositTable()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    probeStall(state, [&](QEventLoop& loop) {
        QObject::connect(&controller, &PlayerController::kinematicsChanged, &loop, [&] {
            if (controller.kinematics()) {
                loop.quit();
            }
        });
        PrinterPreset printer = controller.printer();
        printer.acceleration = printer.acceleration == 4000.0 ? 6000.0 : 4000.0;
        controller.selectPrinter(printer);
    });
}
BENCHMARK(BM_RetimeThroughPlayer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Baselines for the stall: the same probe while the GUI thread idles, and while the schedule runs
// on a plain thread (what the machine's load alone does to the event loop).
void BM_StallIdle(benchmark::State& state)
{
    probeStall(state, [](QEventLoop& loop) { QTimer::singleShot(2000, &loop, &QEventLoop::quit); });
}
BENCHMARK(BM_StallIdle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_StallPlainThread(benchmark::State& state)
{
    std::jthread worker;
    probeStall(state, [&](QEventLoop& loop) {
        worker = std::jthread([&loop] {
            benchmark::DoNotOptimize(MotionKinematics::schedule(*fortyMillion(), MotionKinematics::Limits(4000.0)));
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    });
}
BENCHMARK(BM_StallPlainThread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same with the controller's background arena (every core but one).
void BM_StallArenaThread(benchmark::State& state)
{
    std::jthread worker;
    probeStall(state, [&](QEventLoop& loop) {
        worker = std::jthread([&loop](std::stop_token stop) {
            benchmark::DoNotOptimize(backgroundSchedule(*fortyMillion(), MotionKinematics::Limits(4000.0), stop));
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    });
}
BENCHMARK(BM_StallArenaThread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

const std::shared_ptr<const PrintJob>& fourMillion()
{
    static const auto job = makeJob(2000, 2000);
    return job;
}

// Baseline: the engine alone on the calling thread (a new engine each time: no cached report).
void BM_AnalysisEngineAlone(benchmark::State& state)
{
    for (auto _ : state) {
        AnalysisEngine engine;
        benchmark::DoNotOptimize(engine.report(fourMillion(), MaterialProfile::pla()));
    }
}
BENCHMARK(BM_AnalysisEngineAlone)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same analysis through the view model: worker thread, progress delivered on the GUI thread.
void BM_AnalysisThroughViewModel(benchmark::State& state)
{
    for (auto _ : state) {
        auto repository = std::make_shared<EngineAnalysisRepository>(std::make_shared<AnalysisEngine>());
        AnalysisViewModel model(fourMillion(), MaterialProfile::builtIn(), MaterialProfile::pla(), repository);
        QEventLoop loop;
        QObject::connect(&model, &AnalysisViewModel::phaseChanged, [&] {
            if (model.phase().kind != AnalysisPhase::Kind::running) {
                loop.quit();
            }
        });
        QElapsedTimer elapsed;
        elapsed.start();
        model.run();
        loop.exec();
        state.SetIterationTime(double(elapsed.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_AnalysisThroughViewModel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return bench::runSelectedBenchmarks(argc, argv);
}
