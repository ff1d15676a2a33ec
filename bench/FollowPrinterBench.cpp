// Starting to follow a printer from a document window: the cube is open and at rest in a
// 1280 × 720 window, then the window follows a Moonraker-like server on 127.0.0.1 until its banner
// shows the print followed and a second has passed (the banner's layout and the view's redraw
// included). longestStallMs is the longest the GUI thread's event loop was held from the follow
// until then; the first following of the process pays every one-time set-up (network access, key
// lookup, system activity). Run under xvfb-run with QT_QPA_PLATFORM=xcb for the window as users
// get it.

#include "GcodeLive/LiveNetworkSession.h"
#include "GcodeLive/PrinterConnection.h"
#include "Stratavue/Documents/DocumentSession.h"
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Live/LiveFollowing.h"
#include "Stratavue/Live/PrinterLiveSession.h"
#include "Stratavue/Model/PrintJobDocument.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/TemporaryDocumentEnvironment.h"
#include "tests/GcodeLive/CannedHttpServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

using namespace stratavue;

const QByteArray printingReply = R"({"result":{"eventtime":3722.5,"status":{
"print_stats":{"filename":"cube-prusaslicer-0.2mm.gcode","total_duration":12.5,"print_duration":10.1,
"filament_used":30.2,"state":"printing","message":"","info":{"total_layer":100,"current_layer":3}},
"virtual_sdcard":{"file_path":"/home/pi/printer_data/gcodes/cube-prusaslicer-0.2mm.gcode","progress":0.25,
"is_active":true,"file_position":4096,"file_size":16384},
"webhooks":{"state":"ready","state_message":"Printer is ready"}}}})";

// The longest gap of a precise 5 ms timer while it runs, the last gap up to now included.
class GapRecorder {
public:
    GapRecorder()
    {
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(5);
        QObject::connect(&ticker_, &QTimer::timeout, [this] { tick(); });
        gap_.start();
        ticker_.start();
    }
    double longestMs()
    {
        tick();
        return longest_;
    }

private:
    void tick()
    {
        longest_ = std::max(longest_, double(gap_.nsecsElapsed()) / 1e6);
        gap_.restart();
    }
    QTimer ticker_;
    QElapsedTimer gap_;
    double longest_ = 0.0;
};

void waitFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_StartFollowingAPrinterFromAWindow(benchmark::State& state)
{
    test::CannedHttpServer server;
    server.setReply(test::CannedReply::answer(200, printingReply));
    LiveNetworkSession network;
    bench::TemporaryDocumentEnvironment stand;
    PrinterConnection printer;
    printer.name = QStringLiteral("Voron");
    printer.host = server.hostText();
    printer.kind = PrinterConnection::Kind::moonraker;

    for (auto _ : state) {
        DocumentWindow::Environment environment = stand.windowEnvironment();
        environment.makeSession = [&] {
            DocumentSession::Options options;
            options.liveSessions = makeLiveSessionFactory(network, stand.keys);
            return std::make_unique<DocumentSession>(std::move(options));
        };
        const QString path = QStringLiteral(STRATAVUE_FIXTURES_DIR "/cube-prusaslicer-0.2mm.gcode");
        auto window = std::make_unique<DocumentWindow>(PrintJobDocument::open(path), std::move(environment));
        window->resize(1280, 720);
        window->show();
        for (int waited = 0; !window->liveFollowing() && waited < 60'000; waited += 50)
            waitFor(50);
        if (!window->liveFollowing()) {
            state.SkipWithError("the document did not open");
            return;
        }
        waitFor(3'000); // the document at rest: loaded, drawn, analysed

        GapRecorder recorder;
        QElapsedTimer elapsed;
        elapsed.start();
        std::optional<double> followedS;
        QEventLoop loop;
        QElapsedTimer call;
        call.start();
        const bool started = window->liveFollowing()->follow(printer);
        state.counters["followCallMs"] = double(call.nsecsElapsed()) / 1e6;
        if (!started) {
            state.SkipWithError("following is not available");
            return;
        }
        LiveSession* session = window->liveFollowing()->liveSession();
        const auto check = [&] {
            if (!followedS && session->phase().kind == LivePhase::Kind::following) {
                followedS = double(elapsed.nsecsElapsed()) / 1e9;
                QTimer::singleShot(1'000, &loop, &QEventLoop::quit);
            }
        };
        QObject::connect(session, &LiveSession::phaseChanged, &loop, check);
        QTimer::singleShot(20'000, &loop, &QEventLoop::quit);
        check();
        loop.exec();
        if (!followedS) {
            state.SkipWithError("the printer was not followed");
            return;
        }
        state.SetIterationTime(*followedS);
        state.counters["longestStallMs"] = recorder.longestMs();
        state.counters["followedAfterS"] = *followedS;
        window->liveFollowing()->stopFollowing();
    }
}

// Once per process: the first following is the one that pays every set-up.
BENCHMARK(BM_StartFollowingAPrinterFromAWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    return bench::runSelectedBenchmarks(argc, argv);
}
