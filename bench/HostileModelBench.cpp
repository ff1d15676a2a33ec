// Hostile models, as users met them. A binary STL of 50 KB, 19.99 m tall, made of 1,000 sliver
// facets, opened in a document window: the slicer cuts it into 8,001 layers of 1,000 segments
// (8,000,000 segments, its limit), and its analysis names nearly every segment. Measured: the GUI
// thread's longest stall while the analysis's report reaches the window (the gaps of a 5 ms timer
// that end between the report's arrival and 2 s after it: the report, the risk list, the overlay
// handed to the player and the scene), the longest stall over the whole opening, the analysis's
// own time and the size of what it hands over. And a box of a few facets 10 m wide and 5 m tall:
// the analysis's time within its budget. Runs on the offscreen platform unless QT_QPA_PLATFORM
// names another (xcb under xvfb-run, with LIBGL_ALWAYS_SOFTWARE=1, to draw).
#include "GcodeAnalysis/AnalysisEngine.h"
#include "GcodeCore/STLSlicer.h"
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Documents/DocumentSession.h"
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Player/PlayerController.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/TemporaryDocumentEnvironment.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

using namespace stratavue;

namespace {

using Clock = std::chrono::steady_clock;

// A binary STL of `facets` slivers in a row 1 mm apart: vertical triangles with a base 10 mm long
// on the bed and their apex `height` mm above its end. Every cut of one is a thin wall.
QByteArray tallSliverModel(int facets, float height)
{
    QByteArray bytes(80, '\0');
    const auto append = [&bytes](const auto& value) {
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    append(std::uint32_t(facets));
    for (int i = 0; i < facets; ++i) {
        const float y = float(i);
        const float corners[12] = {0, 1, 0, 0, y, 0, 10, y, 0, 0, y, height};
        for (const float value : corners)
            append(value);
        append(std::uint16_t(0));
    }
    return bytes;
}

// The gaps of a precise 5 ms timer, each with the time it ended.
class GapRecorder : public QObject {
public:
    struct Gap {
        double endS = 0.0;
        double ms = 0.0;
    };
    Clock::time_point start = Clock::now();
    std::vector<Gap> gaps;

    GapRecorder()
    {
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(5);
        connect(&ticker_, &QTimer::timeout, this, [this] {
            const double at = now();
            gaps.push_back({at, (at - last_) * 1e3});
            last_ = at;
        });
        last_ = now();
        ticker_.start();
    }
    double now() const { return std::chrono::duration<double>(Clock::now() - start).count(); }
    double longestMs(double fromS, double toS) const
    {
        double longest = 0.0;
        for (const Gap& gap : gaps) {
            if (gap.endS >= fromS && gap.endS <= toS)
                longest = std::max(longest, gap.ms);
        }
        return longest;
    }

private:
    QTimer ticker_;
    double last_ = 0.0;
};

void BM_TallSliverModelReachesTheWindow(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tall-slivers.stl"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(tallSliverModel(1'000, 19'990.0f));
    }
    bench::TemporaryDocumentEnvironment stand;
    stand.settings.setAnalyzesOnOpen(true);
    for (auto _ : state) {
        auto window = std::make_unique<DocumentWindow>(PrintJobDocument::open(path), stand.windowEnvironment());
        window->resize(1280, 720);

        GapRecorder recorder;
        std::optional<double> reportAt;
        QEventLoop loop;
        QObject::connect(&window->session(), &DocumentSession::analysisChanged, &loop, [&] {
            if (AnalysisViewModel* analysis = window->analysis())
                QObject::connect(analysis, &AnalysisViewModel::reportChanged, &loop, [&] {
                    if (window->analysis()->report() && !reportAt) {
                        reportAt = recorder.now();
                        // What follows the report in later turns (the list, the scene) counts too.
                        QTimer::singleShot(2'000, &loop, &QEventLoop::quit);
                    }
                });
        });
        QTimer::singleShot(900'000, &loop, &QEventLoop::quit);
        window->show();
        loop.exec();

        const double end = recorder.now();
        state.SetIterationTime(end);
        if (reportAt) {
            // The gap holding the report's arrival ends after it.
            state.counters["longestStallAsReportArrivesMs"] = recorder.longestMs(*reportAt, end);
            state.counters["reportAfterOpenS"] = *reportAt;
        }
        state.counters["longestStallWholeOpeningMs"] = recorder.longestMs(0.0, end);
        if (AnalysisViewModel* analysis = window->analysis()) {
            const auto& report = analysis->report();
            if (report) {
                std::size_t named = 0;
                for (const Risk& risk : report->risks)
                    named += risk.segments.size();
                state.counters["analysisOwnS"] = report->duration.count();
                state.counters["risks"] = double(report->risks.size());
                state.counters["segmentsNamedByRisks"] = double(named);
            }
            state.counters["overlaySegments"] = double(analysis->riskOverlay().size());
            state.counters["layers"] = double(analysis->job().layers.size());
            state.counters["segments"] = double(analysis->job().segmentCount());
        }
        if (PlayerController* player = window->playerController())
            state.counters["playerHasOverlay"] = player->hasRiskOverlay() ? 1.0 : 0.0;
        window.reset();
    }
}

// The twelve facets of a box `side` mm wide and `height` mm tall.
std::vector<Triangle> box(float side, float height)
{
    const glm::vec3 p[8] = {{0, 0, 0},      {side, 0, 0},      {side, side, 0},      {0, side, 0},
                            {0, 0, height}, {side, 0, height}, {side, side, height}, {0, side, height}};
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::vector<Triangle> triangles;
    for (const auto& f : faces)
        triangles.push_back(Triangle{p[f[0]], p[f[1]], p[f[2]]});
    return triangles;
}

// The analysis of a model as tall and wide as a few facets can make it: a box 10 m wide and 5 m
// tall, 25,000 layers of 8 segments each on the widest grid the analysis makes. Measured: the
// engine's time on the whole job, and where its budget stopped it.
void BM_AnalysisOfAHugeBox(benchmark::State& state)
{
    const STLSlicer slicer({0.2, 3000.0f, 8'000'000});
    const auto job =
        std::make_shared<const PrintJob>(slicer.makePrintJob(box(10'000.0f, 5'000.0f), "/nonexistent/box.3mf", {}, {}));
    AnalysisEngine engine;
    for (auto _ : state) {
        engine.clearCache();
        const auto start = Clock::now();
        const AnalysisReport report = engine.report(job, MaterialProfile::pla());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        const LayerGrid grid = AnalysisEngine::gridFor(*job);
        state.counters["layers"] = double(job->layers.size());
        state.counters["gridCells"] = double(grid.width) * double(grid.height);
        state.counters["examinedLayers"] =
            report.budgetStop ? double(report.budgetStop->examinedLayers) : double(job->layers.size());
    }
}

BENCHMARK(BM_AnalysisOfAHugeBox)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_TallSliverModelReachesTheWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenPlatformUnlessNamed();
    QApplication application(argc, argv);
    return bench::runSelectedBenchmarks(argc, argv);
}
