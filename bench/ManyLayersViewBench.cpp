// The scene view of a print of very many layers: a circle of 1,000,000 short extruding moves rising
// 0.0001 mm a move (a G-code of about 45 MB, cut by the parser into some 200,000 layers), against the
// same circle in ordinary 0.2 mm layers (as many moves, 200 a turn). Each G-code is written into a
// temporary folder and read by the application's parser; its scene is filled as a document fills it,
// then shown in a 1280 × 800 view on the X display the benchmark runs on (xvfb-run with
// QT_QPA_PLATFORM=xcb and LIBGL_ALWAYS_SOFTWARE=1). Measured: the first picture and the picture at rest,
// from the scene given to the shown view, and the longest the GUI thread left a 5 ms timer waiting
// meanwhile. A picture that has not come after STRATAVUE_BENCH_TIMEOUT_S seconds (300 by default) is
// reported as such. STRATAVUE_BENCH_MOVES changes the number of moves.
#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/PrintHeader.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeRender/PrintJobScene.h"
#include "Stratavue/Scene/SceneViewWidget.h"
#include "bench/support/BenchmarkMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <span>
#include <string>

using namespace stratavue;

namespace {

int moveCount()
{
    const int asked = qEnvironmentVariableIntValue("STRATAVUE_BENCH_MOVES");
    return asked > 0 ? asked : 1'000'000;
}

int timeoutSeconds()
{
    const int asked = qEnvironmentVariableIntValue("STRATAVUE_BENCH_TIMEOUT_S");
    return asked > 0 ? asked : 300;
}

// A G-code of `moves` extruding moves on a 20 mm circle, 200 a turn. With `tinySteps`, each move is
// preceded by a lift of 0.0001 mm, under a declared layer height of 0.001 mm (the least a header may
// declare): the parser then starts a layer every few moves. Otherwise the lift is 0.2 mm after each turn,
// under a declared layer height of 0.2 mm.
std::string spiralGcode(int moves, bool tinySteps)
{
    constexpr int movesPerTurn = 200;
    constexpr double radius = 10.0;
    std::string text = tinySteps ? "; layer_height = 0.001\n" : "; layer_height = 0.2\n";
    text += "G21\nG90\nM82\nG92 E0\nG1 Z0.2 F600\nG1 X135 Y105 F9000\n";
    text.reserve(static_cast<std::size_t>(moves) * 50 + 256);
    double z = 0.2;
    double e = 0.0;
    char line[160];
    for (int i = 1; i <= moves; ++i) {
        const double angle = 2.0 * std::numbers::pi * (i % movesPerTurn) / movesPerTurn;
        if (tinySteps || i % movesPerTurn == 0) {
            z += tinySteps ? 0.0001 : 0.2;
            std::snprintf(line, sizeof line, "G1 Z%.4f\n", z);
            text += line;
        }
        e += 0.01;
        std::snprintf(line, sizeof line, "G1 X%.3f Y%.3f E%.4f F1800\n", 125.0 + radius * std::cos(angle),
                      105.0 + radius * std::sin(angle), e);
        text += line;
    }
    return text;
}

// The job of that G-code, written to a file and read by the parser as the application reads it.
std::shared_ptr<const PrintJob> parsedJob(bool tinySteps)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("spiral.gcode")).toStdString();
    {
        std::ofstream file(path, std::ios::binary);
        file << spiralGcode(moveCount(), tinySteps);
    }
    return std::make_shared<const PrintJob>(GcodeParser().parseSynchronously(path, [](const auto&) {}));
}

// A scene filled as a document fills it: the header, the layers in chunks as they arrive, the end.
std::shared_ptr<PrintJobScene> sceneOf(const PrintJob& job)
{
    auto scene = std::make_shared<PrintJobScene>();
    PrintHeader header;
    header.layerHeight = job.layerHeight;
    scene->load(header, glm::vec2(250.0f, 210.0f));
    constexpr std::size_t chunk = 4096;
    const std::span<const Layer> layers(job.layers);
    for (std::size_t first = 0; first < layers.size(); first += chunk) {
        scene->appendLayers(layers.subspan(first, std::min(chunk, layers.size() - first)));
    }
    scene->finishLoading(job);
    return scene;
}

// The longest the GUI thread left a 5 ms timer waiting while it lived.
class StallProbe {
public:
    StallProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { longestMs_ = std::max(longestMs_, clock_.restart()); });
        clock_.start();
        timer_.start();
    }
    qint64 longestMs() const { return std::max(longestMs_, clock_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longestMs_ = 0;
};

void showPrint(benchmark::State& state, bool tinySteps)
{
    const auto job = parsedJob(tinySteps);
    QElapsedTimer building;
    building.start();
    const auto scene = sceneOf(*job);
    const double sceneS = static_cast<double>(building.elapsed()) / 1000.0;
    for (auto _ : state) {
        SceneViewWidget view;
        view.resize(1280, 800);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view)) {
            state.SkipWithError("the view was never shown");
            return;
        }
        const auto limit = std::chrono::seconds(timeoutSeconds());
        StallProbe probe;
        const auto start = std::chrono::steady_clock::now();
        const auto elapsed = [&start] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
        };
        view.setPrintJobScene(scene);
        double firstS = -1.0;
        while (!view.showsCompletePicture() && elapsed() < limit) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (firstS < 0.0 && view.framesDrawn() > 0) {
                firstS = elapsed().count();
            }
        }
        const double completeS = view.showsCompletePicture() ? elapsed().count() : -1.0;
        state.SetIterationTime(elapsed().count());
        state.counters["layers"] = static_cast<double>(job->layers.size());
        state.counters["segments"] = static_cast<double>(job->segmentCount());
        state.counters["sceneS"] = sceneS;
        state.counters["firstPictureS"] = firstS;
        state.counters["pictureAtRestS"] = completeS;
        state.counters["longestStallMs"] = static_cast<double>(probe.longestMs());
        if (completeS < 0.0) {
            std::printf("no picture at rest after %d s (first picture: %s)\n", timeoutSeconds(),
                        firstS < 0.0 ? "none" : "shown");
        }
    }
}

void BM_OrdinaryLayers(benchmark::State& state) { showPrint(state, false); }
BENCHMARK(BM_OrdinaryLayers)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

void BM_TinyZSteps(benchmark::State& state) { showPrint(state, true); }
BENCHMARK(BM_TinyZSteps)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "The scene view needs a display: run under xvfb-run with QT_QPA_PLATFORM=xcb.\n");
        return 1;
    }
    return bench::runSelectedBenchmarks(argc, argv);
}
