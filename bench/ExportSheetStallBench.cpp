// The export sheet's buttons against the GUI thread, with the real exporters: the sheet opens, its measure of
// cost starts and draws; Export is pressed while the measure draws a frame; Cancel is pressed while the export
// draws a frame; Export again, then the sheet is closed (destroyed, as its window does) while a frame is drawn.
// Of the print named by STRATAVUE_BENCH_FILE, else the bundled temperature tower (Arg 0), and of a generated
// print of 400 layers of 5,000 moves (Arg 1), drawn on whatever OpenGL the machine offers (Mesa's software
// renderer: LIBGL_ALWAYS_SOFTWARE=1). Run under xvfb-run with QT_QPA_PLATFORM=xcb, or on the offscreen platform.
//
// Reported: longestStallMs, the longest a 5 ms timer of the GUI thread waited from the sheet's first paint until it
// is gone (goal: at most 100 ms on a quiet machine); openMs, the making of the sheet's widgets before; exportMs,
// cancelMs and closeMs, how long each press held the GUI thread itself; joinedMs, the time after the sheet is gone
// until every export thread is joined (off the GUI thread; at the application's end, its own wait); load1, the
// machine's one-minute load average at the start.
#include "GcodeCore/PrintJob.h"
#include "GcodeExport/TimelapseExporterReaper.h"
#include "GcodeRender/GL/OpenGLThreads.h"
#include "Stratavue/Export/ExportSheet.h"
#include "Stratavue/Export/ExportViewModel.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Player/PlayerScene.h"
#include "bench/support/BenchFile.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/GuiStallProbe.h"
#include "bench/support/SilentPlayerScene.h"
#include "bench/support/SyntheticPrint.h"
#include "bench/support/TemporaryDocumentEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

using namespace stratavue;

namespace {

std::shared_ptr<const PrintJob> printOfArg(std::int64_t arg)
{
    if (arg == 0) {
        static const auto named = [] {
            const auto file = bench::benchFile();
            return bench::parseBenchFile(
                file ? *file : std::filesystem::path(STRATAVUE_EXAMPLES_DIR) / "temperature-tower.gcode");
        }();
        return named;
    }
    static const auto generated = bench::SyntheticPrint::islands(400, 5000).sharedJob();
    return generated;
}

double loadAverage()
{
    std::ifstream file("/proc/loadavg");
    double load = 0.0;
    file >> load;
    return load;
}

double millisecondsOf(const std::function<void()>& press)
{
    QElapsedTimer clock;
    clock.start();
    press();
    return double(clock.nsecsElapsed()) / 1e6;
}

// Calls step once `ready` holds, looking every 5 ms; the GUI thread stays free meanwhile.
void when(QObject* context, std::function<bool()> ready, std::function<void()> step)
{
    auto* poll = new QTimer(context);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, context, [poll, ready = std::move(ready), step = std::move(step)] {
        if (!ready())
            return;
        poll->stop();
        poll->deleteLater();
        step();
    });
    poll->start();
}

// The frames the export reported written so far.
std::int64_t framesWritten(const ExportViewModel& model)
{
    const auto& progress = model.progress();
    return progress && progress->stage == ExportProgress::Stage::rendering ? progress->frame : 0;
}

struct Presses {
    double exportMs = 0.0;
    double cancelMs = 0.0;
    double closeMs = 0.0;
};

// The scene of one run, on the GUI thread's event loop: each step waits for a frame under way.
void pressThrough(QEventLoop& loop, ExportSheet*& sheet, const std::shared_ptr<std::atomic<int>>& measuredFrames,
                  Presses& presses)
{
    // The measure's frames carry the sheet's caption; counting them tells when it draws.
    when(
        &loop, [measuredFrames] { return measuredFrames->load() >= 1; },
        [&] {
            presses.exportMs = millisecondsOf([&] { sheet->exportButton()->click(); });
            when(
                &loop, [&] { return framesWritten(sheet->model()) >= 1 || !sheet->model().isExporting(); },
                [&] {
                    presses.cancelMs = millisecondsOf([&] { sheet->cancelButton()->click(); });
                    sheet->show();
                    sheet->exportPrint();
                    when(
                        &loop, [&] { return framesWritten(sheet->model()) >= 1 || !sheet->model().isExporting(); },
                        [&] {
                            presses.closeMs = millisecondsOf([&] {
                                delete sheet;
                                sheet = nullptr;
                            });
                            QTimer::singleShot(300, &loop, &QEventLoop::quit);
                        });
                });
        });
}

void BM_ExportSheetStall(benchmark::State& state)
{
    const auto job = printOfArg(state.range(0));
    bench::TemporaryDocumentEnvironment environment;
    bench::SilentPlayerScene scene;
    PlayerController controller(job, scene, environment.settings);
    controller.cancelKinematics();
    const double load = loadAverage();
    QTemporaryDir folder;
    if (!openGLOffTheGuiThread()) {
        state.SkipWithError("no OpenGL off the GUI thread: the sheet measures nothing");
        return;
    }
    for (auto _ : state) {
        Presses presses;
        double joinedMs = 0.0;
        ExportSheet* sheet = nullptr; // the last step deletes it
        auto measuredFrames = std::make_shared<std::atomic<int>>(0);
        // The sheet's widgets are made before the probe: their cost is the sheet's, apart from the exporters'.
        const double openMs = millisecondsOf([&] {
            sheet = new ExportSheet(controller);
            sheet->setChooseDestination([&](QWidget*, const QString&, const QString& mimeType) {
                const QString name =
                    mimeType.contains(QLatin1String("gif")) ? QStringLiteral("stall.gif") : QStringLiteral("stall.mp4");
                return std::optional<std::filesystem::path>(folder.filePath(name).toStdString());
            });
            sheet->model().measureCosts(controller.sharedJob(), controller.studio(), controller.printer().bed,
                                        [measuredFrames](std::int64_t layer, std::int64_t count, Seconds elapsed) {
                                            ++*measuredFrames;
                                            return ExportSheet::overlayText(layer, count, elapsed);
                                        });
            sheet->show();
        });
        const bench::GuiStall stall =
            bench::probeGuiStall([&](QEventLoop& loop) { pressThrough(loop, sheet, measuredFrames, presses); });
        joinedMs = millisecondsOf([] { TimelapseExporterReaper::ofApplication().joinAll(); });
        state.counters["longestStallMs"] = stall.longestGapMs;
        state.counters["openMs"] = openMs;
        state.counters["exportMs"] = presses.exportMs;
        state.counters["cancelMs"] = presses.cancelMs;
        state.counters["closeMs"] = presses.closeMs;
        state.counters["joinedMs"] = joinedMs;
        state.counters["load1"] = load;
        std::printf("%s: longest GUI stall %.1f ms (Export %.1f ms, Cancel %.1f ms, close %.1f ms); sheet made in "
                    "%.1f ms; joined %.0f ms later; load %.2f\n",
                    state.range(0) == 0 ? "named print" : "generated print", stall.longestGapMs, presses.exportMs,
                    presses.cancelMs, presses.closeMs, openMs, joinedMs, load);
    }
}
BENCHMARK(BM_ExportSheetStall)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenPlatformUnlessNamed();
    QApplication application(argc, argv);
    return bench::runSelectedBenchmarks(argc, argv);
}
