// The first picture of a fresh application: each run starts this program again as a child process,
// which makes its Qt application, opens the 20 mm cube STL of the fixtures in a 1280 × 720 document
// window as the application opens a file (the window reads the bytes, the loader slices them) and ends
// once the window has composed the first picture of the print. Measured, in the child: the longest the
// GUI thread left a 5 ms timer waiting from the window shown until that picture (longestStallMs, the
// worst run; medianStallMs), and from the child's start to the picture (firstPictureS) and to its
// event loop's first turn (startS). The program cache of the OpenGL driver and Qt's own disk cache of
// linked programs are left as a user's machine has them. Run under xvfb-run with QT_QPA_PLATFORM=xcb
// and LIBGL_ALWAYS_SOFTWARE=1.
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Scene/ScenePreview.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/CompositionWatch.h"
#include "bench/support/TemporaryDocumentEnvironment.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

using namespace stratavue;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* childVariable = "STRATAVUE_FIRST_DRAW_CHILD";

std::int64_t nanosecondsNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// What the child reports on its standard output, one line.
struct ChildFigures {
    bool ok = false;
    double longestStallMs = 0.0;
    double firstPictureS = 0.0;
    double startS = 0.0;
};

// Names on the error output every event the GUI thread handled for 20 ms or more at the top of its
// loop, by receiver and event type: what held the first picture back.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth_ > 0)
            return QApplication::notify(receiver, event);
        ++depth_;
        const auto start = Clock::now();
        const int type = int(event->type());
        const bool result = QApplication::notify(receiver, event);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        --depth_;
        if (ms >= 20.0) {
            const QObject* parent = receiver->parent();
            std::fprintf(stderr, "held %.0f ms: %s%s%s, event %d\n", ms, receiver->metaObject()->className(),
                         parent != nullptr ? " in " : "", parent != nullptr ? parent->metaObject()->className() : "",
                         type);
        }
        return result;
    }

private:
    int depth_ = 0;
};

int runChild(int argc, char** argv, const char* file, std::int64_t startedNs)
{
    TimedApplication application(argc, argv);
    bench::TemporaryDocumentEnvironment stand;
    stand.settings.setAnalyzesOnOpen(false);
    // The child's side: opens the cube and reports when its first picture reached the screen.
    bench::CompositionWatch watch;
    watch.probing = false;
    bool pictured = false;
    QEventLoop loop;
    std::int64_t loopStartedNs = 0;
    QTimer::singleShot(0, &loop, [&] { loopStartedNs = nanosecondsNow(); });
    DocumentWindow window(PrintJobDocument::open(QString::fromLocal8Bit(file)), stand.windowEnvironment());
    window.resize(1280, 720);
    const auto showsPicture = [&window] {
        const auto* view = window.findChild<ScenePreview*>();
        return view != nullptr && view->framesDrawn() > 0 && window.playerController() != nullptr &&
               window.playerController()->appliedProgress().has_value();
    };
    watch.composed = [&] {
        if (!pictured && showsPicture()) {
            pictured = true;
            watch.tick(); // the composition's own time counts
            loop.quit();
        }
    };
    QApplication::instance()->installEventFilter(&watch);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(60'000);
    watch.start();
    window.show();
    loop.exec();
    QApplication::instance()->removeEventFilter(&watch);
    const std::int64_t endNs = nanosecondsNow();
    std::printf("%d %.3f %.6f %.6f\n", pictured ? 1 : 0, watch.longestGapMs, double(endNs - startedNs) / 1e9,
                double(loopStartedNs - startedNs) / 1e9);
    std::fflush(stdout);
    return pictured ? 0 : 1;
}

ChildFigures runOnce()
{
    int output[2];
    if (pipe(output) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    const std::string file = std::string(STRATAVUE_FIXTURES_DIR) + "/cube20.stl";
    const std::string started = std::to_string(nanosecondsNow());
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable)
        variables.emplace_back(*variable);
    variables.push_back(std::string(childVariable) + "=" + file);
    variables.push_back("STRATAVUE_FIRST_DRAW_STARTED=" + started);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::array<char*, 2> args{self.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        return {};
    }
    std::string text;
    std::array<char, 256> buffer{};
    for (ssize_t got = 0; (got = read(output[0], buffer.data(), buffer.size())) > 0;)
        text.append(buffer.data(), std::size_t(got));
    close(output[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ChildFigures figures;
    int ok = 0;
    if (std::sscanf(text.c_str(), "%d %lf %lf %lf", &ok, &figures.longestStallMs, &figures.firstPictureS,
                    &figures.startS) == 4)
        figures.ok = ok == 1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return figures;
}

void BM_FirstDrawOfCube(benchmark::State& state)
{
    std::vector<ChildFigures> runs;
    for (auto _ : state) {
        const ChildFigures figures = runOnce();
        if (!figures.ok) {
            state.SkipWithError("the child showed no picture (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
            return;
        }
        state.SetIterationTime(figures.firstPictureS);
        runs.push_back(figures);
    }
    std::vector<double> stalls;
    double worstFirst = 0.0, worstStart = 0.0;
    for (const ChildFigures& run : runs) {
        stalls.push_back(run.longestStallMs);
        worstFirst = std::max(worstFirst, run.firstPictureS);
        worstStart = std::max(worstStart, run.startS);
    }
    std::sort(stalls.begin(), stalls.end());
    state.counters["longestStallMs"] = stalls.back();
    state.counters["medianStallMs"] = stalls[stalls.size() / 2];
    state.counters["firstPictureS"] = worstFirst;
    state.counters["startS"] = worstStart;
}

BENCHMARK(BM_FirstDrawOfCube)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    const char* childFile = std::getenv(childVariable);
    if (childFile != nullptr && *childFile != '\0') {
        const char* started = std::getenv("STRATAVUE_FIRST_DRAW_STARTED");
        const std::int64_t startedNs = started != nullptr ? std::atoll(started) : nanosecondsNow();
        return runChild(argc, argv, childFile, startedNs);
    }
    return bench::runSelectedBenchmarks(argc, argv);
}
