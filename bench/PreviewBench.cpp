// The file-manager preview of generated prints: drawing the 900 × 760 picture of a job of 40,000
// segments (the baseline: every extruding move drawn) against jobs of 600,000 and 8,000,000
// segments, which the sampling stride brings back to about 40,000 drawn lines; and the whole
// preview of a G-code file (read, then drawn at 256 pixels) whose text holds 600,000 moves against
// one of 5,000,000, which is read whole but keeps only a thinned share of its layers.
#include "GcodeCore/PrintJob.h"
#include "GcodePreview/GcodePreviewRenderer.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/SyntheticPrint.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

using namespace stratavue;

namespace {

constexpr int segmentsPerLayer = 2000;

QString couches(std::int64_t count) { return QStringLiteral("%1 couches").arg(count); }

bench::SyntheticPrint printOf(int segments)
{
    bench::SyntheticPrint print =
        bench::SyntheticPrint::wanderingLoop(segments / segmentsPerLayer, segmentsPerLayer, 0.2f);
    print.source = "generated.gcode";
    return print;
}

const PrintJob& jobOf(int segments)
{
    static std::map<int, std::unique_ptr<const PrintJob>> jobs;
    auto& job = jobs[segments];
    if (!job) {
        job = std::make_unique<const PrintJob>(printOf(segments).job());
    }
    return *job;
}

void drawPicture(benchmark::State& state)
{
    const PrintJob& job = jobOf(static_cast<int>(state.range(0)));
    std::size_t drawn = 0;
    GcodePreviewRenderer::forEachDrawnSegment(job, [&](std::size_t, const Segment&) { ++drawn; });
    for (auto _ : state) {
        QImage picture = GcodePreviewRenderer::picture(job, GcodePreviewRenderer::canvasSize, couches);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.counters["segments"] = static_cast<double>(job.segmentCount());
    state.counters["drawn"] = static_cast<double>(drawn);
}

// A G-code file of the generated print, written once per size into the run's folder.
std::filesystem::path gcodeFileOf(int segments)
{
    static QTemporaryDir folder;
    const std::filesystem::path file =
        std::filesystem::path(folder.path().toStdString()) / ("print-" + std::to_string(segments) + ".gcode");
    if (!std::filesystem::exists(file)) {
        std::ofstream(file) << printOf(segments).gcode();
    }
    return file;
}

void previewFile(benchmark::State& state)
{
    const std::filesystem::path file = gcodeFileOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const PrintJob job = GcodePreviewRenderer::load(file);
        QImage picture = GcodePreviewRenderer::picture(job, QSize(256, 216), couches);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.counters["file MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
}

} // namespace

BENCHMARK(drawPicture)->Arg(40'000)->Arg(600'000)->Arg(8'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(previewFile)->Arg(600'000)->Arg(5'000'000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    bench::useOffscreenPlatformUnlessNamed();
    QGuiApplication application(argc, argv);
    return bench::runSelectedBenchmarks(argc, argv);
}
