// A timelapse exported as the export sheet makes it by default: 450 frames of 1080 × 1920 (15 s at
// 30 frames per second), H.264, a half turn of the camera, travels hidden, a caption burnt in. Of the
// bracket fixture (Arg 0) and of the generated big print of BigPrintBench, 12,000,000 segments in
// 2,000 layers (Arg 1), or of the file named by STRATAVUE_BENCH_FILE in its place, drawn on whatever
// OpenGL the machine offers (Mesa's software renderer in CI: LIBGL_ALWAYS_SOFTWARE=1).
//
// Reported: the time until the first frame is written (scene build, renderer, encoder start), the
// time per frame after it, the whole export, the peak resident memory of the process and the GUI
// thread's longest stall during the export (the longest a call posted to it every 5 ms waited). Run one
// benchmark per process for clean memory figures (--benchmark_filter=BM_TimelapseExport/1).
// STRATAVUE_BENCH_FRAMES sets another frame count, for a quick look at a slow machine.
#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeExport/ExportProgress.h"
#include "GcodeExport/ExportSettings.h"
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
std::shared_ptr<const PrintJob> bigPrint()
{
    static const auto job = [] {
        if (const auto file = bench::benchFile()) {
            return bench::parseBenchFile(*file);
        }
        bench::SyntheticPrint print = bench::SyntheticPrint::bigPrint();
        return print.sharedJob();
    }();
    return job;
}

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
        const std::filesystem::path destination = folder.filePath(QStringLiteral("timelapse.mp4")).toStdString();
        std::optional<Clock::time_point> firstFrame;
        std::optional<Clock::time_point> lastFrame;
        bool ended = false;
        std::exception_ptr failure;
        QEventLoop loop;
        // A thread asks the GUI thread every 5 ms to note the time; the longest wait for an answer is the
        // longest the window could not have answered anything.
        QObject receiver;
        Clock::duration longestStall{};
        std::jthread pinger([&](std::stop_token stop) {
            while (!stop.stop_requested()) {
                const auto sent = Clock::now();
                QMetaObject::invokeMethod(
                    &receiver, [sent, &longestStall] { longestStall = std::max(longestStall, Clock::now() - sent); },
                    Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const auto start = Clock::now();
        TimelapseExporter exporter(job, StudioStyle::defaultStyle(), {250.0f, 210.0f}, settings, destination,
                                   [](std::int64_t layer, std::int64_t count, Seconds) {
                                       return QStringLiteral("Couche %1 / %2").arg(layer + 1).arg(count);
                                   },
                                   {[&](const ExportProgress& progress) {
                                        if (progress.stage == ExportProgress::Stage::rendering) {
                                            if (!firstFrame)
                                                firstFrame = Clock::now();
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
        pinger.request_stop();
        pinger.join();
        QCoreApplication::sendPostedEvents(&receiver);
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                state.SkipWithError(error.what());
            }
            return;
        }
        state.counters["firstFrame_s"] = seconds(*firstFrame - start);
        state.counters["perFrame_s"] =
            frames > 1 ? seconds(*lastFrame - *firstFrame) / static_cast<double>(frames - 1) : 0.0;
        state.counters["export_s"] = seconds(end - start);
        state.counters["longestStall_s"] = seconds(longestStall);
        state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(destination)) / 1e6;
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["segments"] = static_cast<double>(job->segmentCount());
    state.counters["beforeExport_GB"] = beforeExport / 1e9;
    state.counters["peak_GB"] = static_cast<double>(bench::peakResidentBytes()) / 1e9;
}
BENCHMARK(BM_TimelapseExport)->Arg(0)->Arg(1)->ArgName("big")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenPlatformUnlessNamed();
    QGuiApplication application(argc, argv);
    return bench::runSelectedBenchmarks(argc, argv);
}
