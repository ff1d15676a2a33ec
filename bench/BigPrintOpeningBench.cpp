// Opening the big synthetic print (12,000,000 segments) in a document window, as a user does once
// the parse ends: the window gets the job, makes its player, its analysis and its scene view.
// Measured from the parse's end (its last value leaving the loading thread): the first picture of
// the print on the screen (the window composed after a frame drawn once the player has shown its
// layer; an earlier frame shows an empty plate) and the first full-quality one; the analysis from
// its start to its report shown, against the engine alone on the same job in the same run
// (analysisOwnS is the analysis's own time on its worker: what the report waited beyond it is the
// GUI thread's); and the longest stall of the GUI thread, with and without the scene view's OpenGL
// work, the longest holds named on the error output by receiver and event type. Run under xvfb-run with
// QT_QPA_PLATFORM=xcb and LIBGL_ALWAYS_SOFTWARE=1 for the pictures; on the offscreen platform the window draws no scene
// and only the analysis and the stalls count. STRATAVUE_BENCH_FILE names a real print to open instead: the window then
// reads its text for the G-code pane as it reads any file, and its job (parsed before the window opens) is streamed as
// above. BM_ParseAsTheWindowReads reads the big file (STRATAVUE_BENCH_FILE, else the synthetic print's G-code
// written once into the benchmarks' input folder) as a window reads it, from the file's bytes to the job the
// document is given, its layers prepared for the scene on the loading thread and handed to the GUI thread
// (parseS).
#include "GcodeAnalysis/AnalysisEngine.h"
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Documents/DocumentSession.h"
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Documents/DocumentWorkspace.h"
#include "Stratavue/Model/DocumentViewModel.h"
#include "Stratavue/Model/PrintJobDocument.h"
#include "Stratavue/Scene/ScenePreview.h"
#include "bench/support/BenchFile.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/ChildRun.h"
#include "bench/support/SyntheticPrint.h"
#include "bench/support/TemporaryDocumentEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace stratavue;

namespace {

const std::shared_ptr<const PrintJob>& bigJob() { return bench::bigPrintJob(); }

double engineSeconds = 0.0; // the engine alone in this run, for the ratio

using Clock = std::chrono::steady_clock;
std::atomic<Clock::time_point> parseEnd; // written by the loading thread as it ends

void BM_AnalysisEngineAlone(benchmark::State& state)
{
    const MaterialProfile profile =
        MaterialProfile::profile(bigJob()->filament.material).value_or(MaterialProfile::pla());
    AnalysisEngine engine;
    for (auto _ : state) {
        engine.clearCache();
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(engine.report(bigJob(), profile));
        engineSeconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(engineSeconds);
    }
    state.counters["segments"] = double(bigJob()->segmentCount());
}

// Times the scene view's paints, and the GUI thread's gaps with and without them.
class Observer : public QObject {
public:
    Clock::time_point start = Clock::now();
    std::optional<double> firstPicture, fullPicture, analysisStart, analysisEnd;
    double longestGapMs = 0.0;
    double longestGapOutsideDrawingMs = 0.0;
    double longestPaintMs = 0.0;
    // Whether a frame drawn now shows the print: the player has shown its layer in the scene.
    std::function<bool()> showsPrint;

    Observer()
    {
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(10);
        connect(&ticker_, &QTimer::timeout, this, [this] { tick(); });
        ticker_.start();
        lastTick_ = now();
    }
    double now() const { return std::chrono::duration<double>(Clock::now() - start).count(); }
    double at(Clock::time_point when) const { return std::chrono::duration<double>(when - start).count(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->isWindow() && event->type() == QEvent::UpdateRequest && !inView_) {
            // The window composes its widgets and the view's last frame onto the screen here.
            static_cast<QObject*>(widget)->event(event);
            if (printFrameDrawn_ && !firstPicture)
                firstPicture = now();
            if (fullFrameDrawn_ && !fullPicture)
                fullPicture = now();
            return true;
        }
        // The view's slices between paints come from a timer of its own.
        auto* view = qobject_cast<ScenePreview*>(watched);
        if (view == nullptr && qobject_cast<QTimer*>(watched) != nullptr)
            view = qobject_cast<ScenePreview*>(watched->parent());
        const QEvent::Type type = event->type();
        const bool viewWork =
            type == QEvent::Paint || type == QEvent::Resize || type == QEvent::MetaCall || type == QEvent::Timer;
        if (view == nullptr || !viewWork || inView_)
            return false;
        // The view's OpenGL work: its paints, the slices it draws between paints (queued calls), and
        // its resizes, which make its framebuffer (and at first its context) and draw there and then.
        inView_ = true;
        const std::uint64_t before = view->framesDrawn();
        const double paintStart = now();
        watched->event(event);
        const double spent = now() - paintStart;
        inView_ = false;
        paintSinceTick_ += spent;
        longestPaintMs = std::max(longestPaintMs, spent * 1e3);
        if (view->framesDrawn() != before && showsPrint && showsPrint()) {
            printFrameDrawn_ = true;
            fullFrameDrawn_ = fullFrameDrawn_ || view->showsCompletePicture();
        }
        return true;
    }

private:
    void tick()
    {
        const double tickAt = now();
        const double gapMs = (tickAt - lastTick_) * 1e3;
        longestGapMs = std::max(longestGapMs, gapMs);
        longestGapOutsideDrawingMs = std::max(longestGapOutsideDrawingMs, gapMs - paintSinceTick_ * 1e3);
        lastTick_ = tickAt;
        paintSinceTick_ = 0.0;
    }

    QTimer ticker_;
    double lastTick_ = 0.0;
    bool inView_ = false;
    bool printFrameDrawn_ = false;
    bool fullFrameDrawn_ = false;
    double paintSinceTick_ = 0.0; // seconds
};

// Times every event the GUI thread handles at the top of its loop, by receiver and event type, so that
// the report names what held the thread longest (the view's own work included).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    struct Hold {
        double ms = 0.0;
        std::string what;
    };
    bool recording = false;
    std::vector<Hold> longest; // the longest holds, longest first

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth_ > 0 || !recording)
            return QApplication::notify(receiver, event);
        ++depth_;
        const auto start = Clock::now();
        const QEvent::Type type = event->type();
        const bool result = QApplication::notify(receiver, event);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        --depth_;
        if (ms >= 30.0)
            note(ms, describe(receiver, type));
        return result;
    }

private:
    static std::string describe(QObject* receiver, QEvent::Type type)
    {
        std::string what = receiver->metaObject()->className();
        if (receiver->parent() != nullptr)
            what += std::string(" in ") + receiver->parent()->metaObject()->className();
        return what + ", event " + std::to_string(int(type));
    }
    void note(double ms, std::string what)
    {
        longest.push_back({ms, std::move(what)});
        std::sort(longest.begin(), longest.end(), [](const Hold& a, const Hold& b) { return a.ms > b.ms; });
        if (longest.size() > 12)
            longest.resize(12);
    }
    int depth_ = 0;
};

void BM_OpenInDocumentWindow(benchmark::State& state)
{
    bench::TemporaryDocumentEnvironment stand;
    stand.settings.setAnalyzesOnOpen(true);
    const bool draws = ScenePreview::canDrawScene();
    for (auto _ : state) {
        DocumentWindow::Environment environment = stand.windowEnvironment();
        // The parse is replaced by the ready job, its layers streamed as the loader streams them.
        environment.makeSession = [] {
            DocumentSession::Options options;
            options.stream = bench::readyJobStream(bigJob(), [] { parseEnd = Clock::now(); });
            return std::make_unique<DocumentSession>(std::move(options));
        };
        PrintJobDocument document;
        document.path = QStringLiteral("/nonexistent/big.gcode");
        document.displayName = QStringLiteral("big.gcode");
        document.isRead = true;
        if (const auto file = bench::benchFile()) {
            document = PrintJobDocument::open(QString::fromStdString(file->string()));
        }
        auto window = std::make_unique<DocumentWindow>(document, std::move(environment));
        window->resize(1280, 720);

        Observer observer;
        observer.showsPrint = [&window] {
            return window->playerController() && window->playerController()->appliedProgress();
        };
        QApplication::instance()->installEventFilter(&observer);
        auto* timed = static_cast<TimedApplication*>(QApplication::instance());
        timed->longest.clear();
        timed->recording = true;
        QEventLoop loop;
        const auto quitWhenDone = [&] {
            if (observer.analysisEnd && (!draws || observer.fullPicture))
                loop.quit();
        };

        QObject::connect(&window->session(), &DocumentSession::analysisChanged, &loop, [&] {
            observer.analysisStart = observer.now();
            if (AnalysisViewModel* analysis = window->analysis())
                QObject::connect(analysis, &AnalysisViewModel::reportChanged, &loop, [&] {
                    if (window->analysis()->report() && !observer.analysisEnd)
                        observer.analysisEnd = observer.now();
                    quitWhenDone();
                });
        });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, quitWhenDone);
        poll.start(100);
        window->show();
        loop.exec();
        QApplication::instance()->removeEventFilter(&observer);
        timed->recording = false;
        for (const TimedApplication::Hold& hold : timed->longest)
            std::fprintf(stderr, "held %.0f ms: %s\n", hold.ms, hold.what.c_str());

        const double ready = observer.at(parseEnd.load());
        state.SetIterationTime(observer.now() - ready);
        if (observer.firstPicture)
            state.counters["firstPictureAfterParseS"] = *observer.firstPicture - ready;
        if (observer.fullPicture)
            state.counters["fullPictureAfterParseS"] = *observer.fullPicture - ready;
        const double analysis = observer.analysisEnd.value_or(0.0) - observer.analysisStart.value_or(0.0);
        state.counters["analysisS"] = analysis;
        if (window->analysis() && window->analysis()->report())
            state.counters["analysisOwnS"] = window->analysis()->report()->duration.count();
        if (engineSeconds > 0.0)
            state.counters["analysisOverEngineAlone"] = analysis / engineSeconds;
        state.counters["longestStallMs"] = observer.longestGapMs;
        state.counters["longestStallOutsideDrawingMs"] = observer.longestGapOutsideDrawingMs;
        state.counters["longestSceneFrameMs"] = observer.longestPaintMs;
        window.reset();
    }
}

// The big print as a file: the one STRATAVUE_BENCH_FILE names, else the synthetic print's text.
std::filesystem::path bigFile()
{
    if (const auto file = bench::benchFile())
        return *file;
    static const std::filesystem::path folder = bench::makeInputFolder("big-print-opening");
    return bench::generatedInput(folder, "big.gcode",
                                 [](std::ofstream& out) { out << bench::SyntheticPrint::bigPrint().gcode(); });
}

void BM_ParseAsTheWindowReads(benchmark::State& state)
{
    const std::filesystem::path file = bigFile();
    for (auto _ : state) {
        const auto start = Clock::now();
        // The window reads the bytes on a worker, then hands them to its document's load.
        const PrintJobDocument document = PrintJobDocument::read(QString::fromStdString(file.string()));
        const double readSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        DocumentViewModel model;
        QEventLoop loop;
        std::optional<double> layersSeconds; // the last layer appended to the document's scene
        QObject::connect(&model, &DocumentViewModel::layerCountChanged, &loop,
                         [&] { layersSeconds = std::chrono::duration<double>(Clock::now() - start).count(); });
        QObject::connect(&model, &DocumentViewModel::phaseChanged, &loop, [&] {
            if (model.phase().kind != DocumentViewModel::Phase::Kind::loading)
                loop.quit();
        });
        model.load(document.data, document.filePath());
        loop.exec();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (model.phase().kind != DocumentViewModel::Phase::Kind::ready || model.job() == nullptr) {
            state.SkipWithError("the big file was not read");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["parseS"] = seconds;
        state.counters["readS"] = readSeconds;
        state.counters["lastLayerS"] = layersSeconds.value_or(0.0);
        state.counters["segments"] = double(model.job()->segmentCount());
        state.counters["megabytes"] = double(document.data.span().size()) / 1e6;
    }
}

// The parser alone on the same file, for the ratio.
void BM_ParserAlone(benchmark::State& state)
{
    const std::filesystem::path file = bigFile();
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto job = bench::parseBenchFile(file);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.counters["segments"] = double(job->segmentCount());
    }
}

BENCHMARK(BM_ParserAlone)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ParseAsTheWindowReads)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_AnalysisEngineAlone)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_OpenInDocumentWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenPlatformUnlessNamed();
    TimedApplication application(argc, argv);
    return bench::runSelectedBenchmarks(argc, argv);
}
