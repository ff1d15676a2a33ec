// The document window while a 10,000,000-segment job replays at ×64: the GUI-thread time of one
// clock tick outside drawing (the model, the scene call, the transport bar, the G-code pane and
// the menus), against the tick of the player alone in the same run, and the layout requests the
// ticks cause in the window (none expected). Then the G-code pane on a 5,000,000-line text: the
// time to paint its first rows and to jump to line 4,000,000, against the same on a 5,000-line
// text. Run under xvfb-run with QT_QPA_PLATFORM=xcb.
#include "GcodeCore/PrintJob.h"
#include "Stratavue/Documents/DocumentSession.h"
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Documents/GcodeLineView.h"
#include "Stratavue/Documents/GcodePane.h"
#include "Stratavue/Model/DocumentScene.h"
#include "Stratavue/Model/DocumentSourceModel.h"
#include "Stratavue/Player/PlaybackClock.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Player/PlayerScene.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/SilentPlayerScene.h"
#include "bench/support/SyntheticPrint.h"
#include "bench/support/TemporaryDocumentEnvironment.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace stratavue;

namespace {

constexpr double layerSeconds = 60.0;

// The job and the first lines of its G-code text, which stand for the document: the job's source
// lines wrap within the text so that every one of them can be shown.
constexpr std::int32_t documentLines = 2'000'000;

bench::SyntheticPrint tenMillionPrint()
{
    bench::SyntheticPrint print = bench::SyntheticPrint::islands(1000, 10000);
    print.layerSeconds = layerSeconds;
    print.source = "/nonexistent/bench.gcode";
    print.sourceLineLimit = documentLines;
    return print;
}

const std::shared_ptr<const PrintJob>& tenMillion()
{
    static const auto job = tenMillionPrint().sharedJob();
    return job;
}

SharedBytes gcodeText(std::size_t lines)
{
    const std::string text = tenMillionPrint().gcode({.lines = lines});
    const auto* first = reinterpret_cast<const std::byte*>(text.data());
    return SharedBytes(std::vector<std::byte>(first, first + text.size()));
}

// The scene as the window sees it, drawing nothing: the benchmark measures what is not drawing.
class SilentScene final : public DocumentScene {
public:
    void load(const PrintHeader&) override { layers_ = 0; }
    void append(const Layer&, std::shared_ptr<const PreparedLayer>) override { ++layers_; }
    void finishLoading(const PrintJob&) override {}
    std::int64_t layerCount() const override { return layers_; }
    void showLayer(std::int64_t, double) override {}
    void setColorMode(ColorMode) override {}
    void setFilter(SegmentFilter) override {}
    void setSectionCut(const SectionCut&) override {}
    void setStudio(const StudioStyle&) override {}
    void setRiskOverlay(const RiskOverlay&) override {}
    void setFocus(std::optional<BoundingBox>, std::optional<std::uint8_t>) override {}
    void setPlateSize(glm::vec2) override {}
    void setToolColors(std::vector<RenderColor>) override {}
    FeedrateRange speedRange() const override { return {0, 1}; }
    std::vector<RenderColor> toolColors() const override { return {}; }

private:
    std::int64_t layers_ = 0;
};

// Counts the layout requests of a window and its widgets.
class LayoutCounter : public QObject {
public:
    int count = 0;
    std::map<std::string, int> byClass;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest && watched->isWidgetType()) {
            ++count;
            ++byClass[watched->metaObject()->className() + std::string(" ") + watched->objectName().toStdString()];
        }
        return false;
    }
};

using Environment = bench::TemporaryDocumentEnvironment;

// Baseline: the player's tick alone (model step and the scene call), no window.
void BM_PlayerTickAlone(benchmark::State& state)
{
    Environment environment;
    bench::SilentPlayerScene scene;
    PlayerController controller(tenMillion(), scene, environment.settings);
    controller.cancelKinematics();
    controller.playback().setSpeed(PlaybackSpeed::times(64));
    controller.playback().setPosition(0.0);
    controller.playback().setPlaying(true);
    for (auto _ : state) {
        controller.clock().tick();
        if (!controller.playback().isPlaying()) {
            controller.playback().setPosition(0.0);
            controller.playback().setPlaying(true);
        }
    }
}
BENCHMARK(BM_PlayerTickAlone)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// One tick in the document window, synchronous work only (no paint), and the layout requests.
void BM_WindowTick(benchmark::State& state)
{
    Environment environment;
    environment.settings.setAnalyzesOnOpen(false);
    DocumentWindow::Environment windowEnvironment = environment.windowEnvironment();
    windowEnvironment.makeSession = [] {
        DocumentSession::Options options;
        options.scene = std::make_unique<SilentScene>();
        options.stream = bench::readyJobStream(tenMillion());
        return std::make_unique<DocumentSession>(std::move(options));
    };
    PrintJobDocument document;
    document.path = QStringLiteral("/nonexistent/bench.gcode");
    document.displayName = QStringLiteral("bench.gcode");
    document.data = gcodeText(documentLines);
    auto* window = new DocumentWindow(document, std::move(windowEnvironment));
    window->show();
    QDeadlineTimer deadline(120000);
    while (!(window->playerController() && window->session().source().lineStore()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    PlayerController* controller = window->playerController();
    controller->cancelKinematics();
    PlaybackViewModel& playback = controller->playback();
    playback.setSpeed(PlaybackSpeed::times(64));
    playback.setPosition(0.0);
    playback.setPlaying(true);
    // Settle what showing the window laid out, over a few ticks, before counting.
    for (int i = 0; i < 50; ++i) {
        controller->clock().tick();
        QCoreApplication::processEvents();
    }

    LayoutCounter layouts;
    QApplication::instance()->installEventFilter(&layouts);
    std::int64_t ticks = 0;
    for (auto _ : state) {
        controller->clock().tick();
        ++ticks;
        state.PauseTiming();
        // What the event loop would deliver between ticks: posted events and paints.
        QCoreApplication::processEvents();
        if (!playback.isPlaying()) {
            playback.setPosition(0.0);
            playback.setPlaying(true);
        }
        state.ResumeTiming();
    }
    QApplication::instance()->removeEventFilter(&layouts);
    state.counters["layoutRequestsPerTick"] = double(layouts.count) / double(std::max<std::int64_t>(ticks, 1));
    for (const auto& [name, count] : layouts.byClass)
        std::fprintf(stderr, "layout request: %s × %d\n", name.c_str(), count);
    delete window;
}
BENCHMARK(BM_WindowTick)->Unit(benchmark::kMicrosecond)->Iterations(2000);

struct PaneFixture {
    Environment environment;
    std::unique_ptr<GcodeLineStore> store;

    explicit PaneFixture(std::size_t lines)
    {
        const SharedBytes text = gcodeText(lines);
        store = std::make_unique<GcodeLineStore>(text, GcodeLineIndex::of(text.span()),
                                                 *GcodeLineStore::countLines(text.span()));
    }
};

// From a new pane to its first rows painted, on a text of `range(0)` lines.
void BM_PaneFirstRows(benchmark::State& state)
{
    PaneFixture fixture(std::size_t(state.range(0)));
    for (auto _ : state) {
        GcodePane pane(*fixture.store, fixture.environment.settings);
        pane.resize(320, 700);
        pane.show();
        benchmark::DoNotOptimize(pane.grab());
        state.PauseTiming();
        pane.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PaneFirstRows)->Arg(5'000)->Arg(5'000'000)->Unit(benchmark::kMillisecond)->Iterations(20);

// Jumping to line 4,000,000 (or to the middle of a short text) and painting it there.
void BM_PaneJump(benchmark::State& state)
{
    const auto lines = std::size_t(state.range(0));
    PaneFixture fixture(lines);
    GcodePane pane(*fixture.store, fixture.environment.settings);
    pane.resize(320, 700);
    pane.show();
    pane.repaint();
    std::int64_t target = lines >= 4'000'000 ? 4'000'000 : std::int64_t(lines * 4 / 5);
    for (auto _ : state) {
        // Away and back, so that each jump decodes blocks it does not hold.
        pane.lineView()->centerOnLine(target);
        benchmark::DoNotOptimize(pane.lineView()->viewport()->grab());
        state.PauseTiming();
        if (pane.lineView()->rowOfLine(target) < pane.lineView()->firstVisibleRow())
            state.SkipWithError("the jump did not reach its line");
        pane.lineView()->centerOnLine(1 + (target / 2) % std::int64_t(lines));
        benchmark::DoNotOptimize(pane.lineView()->viewport()->grab());
        for (int i = 0; i < 6; ++i)
            fixture.store->block(std::int64_t(lines / 2048) - 1 - i);
        target = target == 4'000'000 ? 3'000'000 : (lines >= 4'000'000 ? 4'000'000 : target);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PaneJump)->Arg(5'000)->Arg(5'000'000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    return bench::runSelectedBenchmarks(argc, argv);
}
