// Single-layer steps on the big print in a 1280 × 720 document window, as Alt+← and Alt+→ step it: the
// window opens the big synthetic print (12,000,000 segments) or the print STRATAVUE_BENCH_FILE names, its
// layers streamed as the loader streams them, waits for its full picture at the top layer, then steps ten
// layers down and ten up again, one at a time, each step once the full picture of the one before is on the
// screen. Measured per step, from the step to the window composed on the screen: the first picture of the
// new layer (the moving one) and the full picture at rest; reported, the worst step of each
// (movingPictureS, fullPictureS) and the longest the GUI thread left a 5 ms timer waiting over all the
// steps (longestStallMs). BM_LayerStepsWithoutShadows does the same with the studio's shadows off, where
// the light's map is not fitted to the layers shown. Run under xvfb-run with QT_QPA_PLATFORM=xcb and
// LIBGL_ALWAYS_SOFTWARE=1.
#include "Stratavue/Documents/DocumentSession.h"
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Model/DocumentViewModel.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Scene/ScenePreview.h"
#include "bench/support/BenchFile.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/CompositionWatch.h"
#include "bench/support/SyntheticPrint.h"
#include "bench/support/TemporaryDocumentEnvironment.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using namespace stratavue;

namespace {

using Clock = std::chrono::steady_clock;

const std::shared_ptr<const PrintJob>& bigJob() { return bench::bigPrintJob(); }

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void runLayerSteps(benchmark::State& state, bool shadows)
{
    if (!ScenePreview::canDrawScene()) {
        state.SkipWithError("the scene view needs a display: run under xvfb-run with QT_QPA_PLATFORM=xcb");
        return;
    }
    bench::TemporaryDocumentEnvironment stand;
    stand.settings.setAnalyzesOnOpen(false);
    for (auto _ : state) {
        DocumentWindow::Environment environment = stand.windowEnvironment();
        environment.makeSession = [] {
            DocumentSession::Options options;
            options.stream = bench::readyJobStream(bigJob());
            return std::make_unique<DocumentSession>(std::move(options));
        };
        PrintJobDocument document;
        document.path = QStringLiteral("/nonexistent/big.gcode");
        document.displayName = QStringLiteral("big.gcode");
        document.isRead = true;
        if (const auto file = bench::benchFile())
            document = PrintJobDocument::open(QString::fromStdString(file->string()));
        auto window = std::make_unique<DocumentWindow>(document, std::move(environment));
        window->resize(1280, 720);

        bench::CompositionWatch watch;
        watch.probing = false; // only while a step is measured
        QApplication::instance()->installEventFilter(&watch);
        QEventLoop loop;
        ScenePreview* view = nullptr;
        std::optional<Clock::time_point> stepStart;
        std::uint64_t framesAtStep = 0;
        std::optional<double> moving, full;
        bool openedAtRest = false;
        // A full picture of the layer shown: complete, at rest, and drawn since the step.
        const auto atRest = [&] {
            return view != nullptr && view->framesDrawn() > framesAtStep && view->showsCompletePicture() &&
                   !view->isInteractive();
        };
        watch.composed = [&] {
            if (view == nullptr)
                view = window->findChild<ScenePreview*>();
            PlayerController* player = window->playerController();
            if (view == nullptr || player == nullptr || !player->appliedProgress())
                return;
            if (!stepStart) {
                if (!openedAtRest &&
                    window->session().document().phase().kind == DocumentViewModel::Phase::Kind::ready && atRest()) {
                    openedAtRest = true;
                    loop.quit();
                }
                return;
            }
            if (!moving && view->framesDrawn() > framesAtStep)
                moving = secondsSince(*stepStart);
            if (!full && atRest()) {
                full = secondsSince(*stepStart);
                loop.quit();
            }
        };
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        window->show();
        limit.start(600'000);
        loop.exec();
        if (!openedAtRest) {
            state.SkipWithError("the print's full picture never came");
            break;
        }
        if (!shadows) {
            StudioStyle studio = window->playerController()->studio();
            studio.castsShadow = false;
            window->playerController()->setStudio(studio);
        }
        PlaybackViewModel& playback = window->playerController()->playback();
        playback.seek(int(bigJob()->layers.size()) - 1);
        // The top layer at rest first.
        stepStart = Clock::now();
        framesAtStep = view->framesDrawn();
        loop.exec();

        double worstMoving = 0.0, worstFull = 0.0;
        watch.longestGapMs = 0.0;
        for (int step = 0; step < 20; ++step) {
            moving.reset();
            full.reset();
            // Rested a little, as a user between two key presses.
            QTimer::singleShot(300, &loop, &QEventLoop::quit);
            loop.exec();
            watch.probing = true;
            stepStart = Clock::now();
            framesAtStep = view->framesDrawn();
            playback.stepLayer(step < 10 ? -1 : 1);
            limit.start(120'000);
            loop.exec();
            watch.probing = false;
            if (!full) {
                state.SkipWithError("a step's full picture never came");
                break;
            }
            worstMoving = std::max(worstMoving, moving.value_or(*full));
            worstFull = std::max(worstFull, *full);
            std::fprintf(stderr, "step %2d (%s): moving %.3f s, full %.3f s\n", step + 1, step < 10 ? "down" : "up",
                         moving.value_or(*full), *full);
        }
        QApplication::instance()->removeEventFilter(&watch);
        state.SetIterationTime(worstFull);
        state.counters["movingPictureS"] = worstMoving;
        state.counters["fullPictureS"] = worstFull;
        state.counters["longestStallMs"] = watch.longestGapMs;
        state.counters["segments"] = double(bigJob()->segmentCount());
        window.reset();
    }
}

void BM_LayerSteps(benchmark::State& state) { runLayerSteps(state, true); }

void BM_LayerStepsWithoutShadows(benchmark::State& state) { runLayerSteps(state, false); }

BENCHMARK(BM_LayerSteps)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_LayerStepsWithoutShadows)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenPlatformUnlessNamed();
    QApplication application(argc, argv);
    return bench::runSelectedBenchmarks(argc, argv);
}
