// A timelapse exported as the export sheet makes it by default: 450 frames of 1080 × 1920 (15 s at
// 30 frames per second), H.264, a half turn of the camera, travels hidden, a caption burnt in. Of the
// bracket fixture (Arg 0) and of the generated big print of BigPrintBench, 12,000,000 segments in
// 2,000 layers (Arg 1), or of the file named by STRATAVUE_BENCH_FILE in its place, drawn on whatever
// OpenGL the machine offers (Mesa's software renderer in CI: LIBGL_ALWAYS_SOFTWARE=1).
//
// Reported: the time until the first frame is written (scene build, renderer, encoder start), the
// time per frame after it, the whole export, the peak resident memory of the process and the GUI
// thread's longest stall from the start until the exporter is destroyed (the longest a call posted to
// it every 5 ms waited), and apart the longest stall from the last frame written until the exporter
// is gone (endStall_s: completing the file, the end's report, the destruction). Run one benchmark per
// process for clean memory figures (--benchmark_filter=BM_TimelapseExport/big:1).
//
// BM_ExportEstimate: the export sheet's estimate against the export, at the sheet's defaults in
// H.264 and in GIF (640 × 1138), for the bracket with supports and the cube: the estimate is what
// TimelapseCostProbe measures (five frames of the settings), the export the one it estimates.
//
// STRATAVUE_BENCH_FRAMES sets another frame count, for a quick look at a slow machine; the estimate
// and the export are then of that many frames, and both are also given for the 450 frames of the
// sheet (estimate450_s from the measure, export450_s extrapolated from the export's first frame and
// time per frame).
#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeExport/ExportProgress.h"
#include "GcodeExport/ExportSettings.h"
#include "GcodeExport/TimelapseCostProbe.h"
#include "GcodeExport/TimelapseExporter.h"
#include "GcodeRender/StudioStyle.h"
#include "bench/support/BenchFile.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/ProcessMemory.h"
#include "bench/support/SyntheticPrint.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

using namespace stratavue;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

std::shared_ptr<const PrintJob> bracket()
{
    static const auto job = std::make_shared<const PrintJob>(GcodeParser().parseSynchronously(
        std::filesystem::path(STRATAVUE_FIXTURES_DIR) / "bracket-prusaslicer-0.2mm.gcode", [](const auto&) {}));
    return job;
}

// BigPrintBench's print: four fuzzy-skinned cylinders of 45 mm radius, 6,000 moves a layer; or the
// named file.
std::shared_ptr<const PrintJob> bigPrint() { return bench::bigPrintJob(); }

std::int64_t wantedFrames()
{
    if (const char* text = std::getenv("STRATAVUE_BENCH_FRAMES"); text != nullptr && *text != '\0')
        return std::max<std::int64_t>(1, std::atoll(text));
    return 450;
}

// The export sheet's defaults: the portrait preset, H.264, 30 frames per second, all layers.
ExportSettings sheetSettings(const PrintJob& job, std::int64_t frames)
{
    ExportSettings settings;
    settings.format = ExportFormat::h264;
    settings.resolution = {1080, 1920};
    settings.frameRate = 30;
    settings.duration = std::chrono::milliseconds(frames * 1000 / 30);
    settings.cameraMotion = CameraMotion::orbit(180);
    settings.layerRange = {0, std::max<std::int64_t>(0, static_cast<std::int64_t>(job.layers.size()) - 1)};
    settings.hidesTravels = true;
    settings.burnsInOverlay = true;
    return settings;
}

std::shared_ptr<const PrintJob> fixture(const char* name)
{
    return std::make_shared<const PrintJob>(
        GcodeParser().parseSynchronously(std::filesystem::path(STRATAVUE_FIXTURES_DIR) / name, [](const auto&) {}));
}

QString caption(std::int64_t layer, std::int64_t count, Seconds)
{
    return QStringLiteral("Couche %1 / %2").arg(layer + 1).arg(count);
}

// What one export took, seen from the GUI thread.
struct ExportRun {
    double firstFrame_s = 0.0;
    double perFrame_s = 0.0;
    double export_s = 0.0;
    double longestStall_s = 0.0;
    double endStall_s = 0.0;
    double file_MB = 0.0;
    std::string failure;
};

ExportRun runExport(const std::shared_ptr<const PrintJob>& job, const ExportSettings& settings,
                    const std::filesystem::path& destination)
{
    ExportRun run;
    const std::int64_t frames = settings.frameCount();
    std::optional<Clock::time_point> firstFrame;
    std::optional<Clock::time_point> lastFrame;
    bool ended = false;
    std::exception_ptr failure;
    QEventLoop loop;
    // A thread asks the GUI thread every 5 ms to note the time; the longest wait for an answer is the
    // longest the window could not have answered anything.
    QObject receiver;
    Clock::duration longestStall{};
    Clock::duration endStall{};
    std::jthread pinger([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            const auto sent = Clock::now();
            QMetaObject::invokeMethod(
                &receiver,
                [sent, &longestStall, &endStall, &lastFrame] {
                    const auto stall = Clock::now() - sent;
                    longestStall = std::max(longestStall, stall);
                    if (lastFrame && sent >= *lastFrame)
                        endStall = std::max(endStall, stall);
                },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const auto start = Clock::now();
    auto exporter = std::make_unique<TimelapseExporter>(
        job, StudioStyle::defaultStyle(), glm::vec2(250.0f, 210.0f), settings, destination, &caption,
        TimelapseExporter::Handlers{[&](const ExportProgress& progress) {
                                        if (progress.stage == ExportProgress::Stage::rendering) {
                                            if (!firstFrame)
                                                firstFrame = Clock::now();
                                            if (progress.frame == frames)
                                                lastFrame = Clock::now();
                                        }
                                        if (progress.stage == ExportProgress::Stage::finished) {
                                            ended = true;
                                            loop.quit();
                                        }
                                    },
                                    [&](std::exception_ptr error) {
                                        failure = error;
                                        ended = true;
                                        loop.quit();
                                    }});
    if (!ended)
        loop.exec();
    const auto end = Clock::now();
    // The window's view of the end: the exporter dropped, as the sheet drops it, then a moment for the
    // calls posted before it went.
    exporter.reset();
    QEventLoop after;
    QTimer::singleShot(100, &after, &QEventLoop::quit);
    after.exec();
    pinger.request_stop();
    pinger.join();
    QCoreApplication::sendPostedEvents(&receiver);
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            run.failure = error.what();
        }
        return run;
    }
    run.firstFrame_s = seconds(*firstFrame - start);
    run.perFrame_s = frames > 1 ? seconds(*lastFrame - *firstFrame) / static_cast<double>(frames - 1) : 0.0;
    run.export_s = seconds(end - start);
    run.longestStall_s = seconds(longestStall);
    run.endStall_s = seconds(endStall);
    run.file_MB = static_cast<double>(std::filesystem::file_size(destination)) / 1e6;
    return run;
}

void BM_TimelapseExport(benchmark::State& state)
{
    const bool big = state.range(0) != 0;
    const std::shared_ptr<const PrintJob> job = big ? bigPrint() : bracket();
    const ExportSettings settings = sheetSettings(*job, wantedFrames());
    const std::int64_t frames = settings.frameCount();
    QTemporaryDir folder;
    const auto beforeExport = static_cast<double>(bench::residentBytes());
    bench::resetPeakResident();
    for (auto _ : state) {
        const ExportRun run = runExport(job, settings, folder.filePath(QStringLiteral("timelapse.mp4")).toStdString());
        if (!run.failure.empty()) {
            state.SkipWithError(run.failure.c_str());
            return;
        }
        state.counters["firstFrame_s"] = run.firstFrame_s;
        state.counters["perFrame_s"] = run.perFrame_s;
        state.counters["export_s"] = run.export_s;
        state.counters["longestStall_s"] = run.longestStall_s;
        state.counters["endStall_s"] = run.endStall_s;
        state.counters["file_MB"] = run.file_MB;
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["segments"] = static_cast<double>(job->segmentCount());
    state.counters["beforeExport_GB"] = beforeExport / 1e9;
    state.counters["peak_GB"] = static_cast<double>(bench::peakResidentBytes()) / 1e9;
}
BENCHMARK(BM_TimelapseExport)->Arg(0)->Arg(1)->ArgName("big")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The sheet's measure of these settings, as the sheet takes it.
std::optional<TimelapseCost> measuredCost(const std::shared_ptr<const PrintJob>& job, const ExportSettings& settings)
{
    std::optional<TimelapseCost> cost;
    bool answered = false;
    QEventLoop loop;
    TimelapseCostProbe probe(job, StudioStyle::defaultStyle(), glm::vec2(250.0f, 210.0f), settings, &caption,
                             [&](std::optional<TimelapseCost> measured) {
                                 cost = measured;
                                 answered = true;
                                 loop.quit();
                             });
    if (!answered)
        loop.exec();
    return cost;
}

// Arg 0: the bracket with supports (0) or the cube (1); Arg 1: H.264 (0) or GIF (1).
void BM_ExportEstimate(benchmark::State& state)
{
    const bool cube = state.range(0) != 0;
    const bool gif = state.range(1) != 0;
    const std::shared_ptr<const PrintJob> job =
        fixture(cube ? "cube-prusaslicer-0.2mm.gcode" : "bracket-prusaslicer-0.2mm-supports.gcode");
    ExportSettings settings = sheetSettings(*job, wantedFrames());
    if (gif) {
        settings.format = ExportFormat::gif;
        settings.clampForGIF();
    }
    const std::int64_t frames = settings.frameCount();
    QTemporaryDir folder;
    for (auto _ : state) {
        const auto measureStart = Clock::now();
        const std::optional<TimelapseCost> cost = measuredCost(job, settings);
        const double measure_s = seconds(Clock::now() - measureStart);
        if (!cost) {
            state.SkipWithError("nothing measured");
            return;
        }
        const ExportRun run = runExport(
            job, settings, folder.filePath(gif ? QStringLiteral("e.gif") : QStringLiteral("e.mp4")).toStdString());
        if (!run.failure.empty()) {
            state.SkipWithError(run.failure.c_str());
            return;
        }
        state.counters["measure_s"] = measure_s;
        state.counters["estimate_s"] = cost->exportTime(frames).count();
        state.counters["export_s"] = run.export_s;
        state.counters["estimateOverExport"] = cost->exportTime(frames).count() / run.export_s;
        state.counters["estimate450_s"] = cost->exportTime(450).count();
        state.counters["export450_s"] = run.firstFrame_s + 449.0 * run.perFrame_s;
        state.counters["formula450_s"] =
            std::max(1.0, static_cast<double>(settings.resolution.width * settings.resolution.height) / 2'073'600.0 *
                              0.025 * 450.0);
        state.counters["perFrame_s"] = run.perFrame_s;
        state.counters["estimatedPerFrame_s"] = cost->perFrame.count();
        state.counters["longestStall_s"] = run.longestStall_s;
        state.counters["endStall_s"] = run.endStall_s;
    }
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_ExportEstimate)
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->ArgNames({"cube", "gif"})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenPlatformUnlessNamed();
    QGuiApplication application(argc, argv);
    return bench::runSelectedBenchmarks(argc, argv);
}
