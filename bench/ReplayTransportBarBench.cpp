// The transport bar during a replay: what one move of the playback position costs the bar
// (readout texts, slider position and their repaint requests), against the move of the model
// alone, on a print of 150 layers and on one of 100,000 layers; and the same move followed by
// the event loop's painting of what it marked dirty, as between two ticks of a replay.
#include "GcodeCore/PrintJob.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Timeline/TransportBar.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/SyntheticPrint.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

using namespace stratavue;

namespace {

// `layerCount` layers of ten moves, evenly spread over ten hours.
std::shared_ptr<const PrintJob> makeJob(int layerCount)
{
    bench::SyntheticPrint print;
    print.layerCount = layerCount;
    print.segmentsPerLayer = 10;
    print.layerSeconds = 36000.0 / double(layerCount);
    return print.sharedJob();
}

QApplication& application()
{
    static int argc = 1;
    static char name[] = "ReplayTransportBarBench";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *instance;
}

// Positions of 60 ticks a second at ×8 on a ten-hour print: the layer changes now and then.
double nextPosition(double position)
{
    position += 8.0 / 60.0 / 36000.0 * 50.0;
    return position > 1.0 ? 0.0 : position;
}

void BM_ModelOnly(benchmark::State& state)
{
    application();
    PlaybackViewModel playback(makeJob(int(state.range(0))));
    double position = 0.0;
    for (auto _ : state) {
        position = nextPosition(position);
        playback.setPosition(position);
        benchmark::DoNotOptimize(playback.currentLayer());
    }
}

void BM_ModelAndBar(benchmark::State& state)
{
    application();
    PlaybackViewModel playback(makeJob(int(state.range(0))));
    TransportBar bar(playback);
    bar.resize(1200, bar.sizeHint().height());
    double position = 0.0;
    for (auto _ : state) {
        position = nextPosition(position);
        playback.setPosition(position);
    }
}

void BM_ModelAndPaintedBar(benchmark::State& state)
{
    application();
    PlaybackViewModel playback(makeJob(int(state.range(0))));
    TransportBar bar(playback);
    bar.resize(1200, bar.sizeHint().height());
    bar.show();
    QApplication::processEvents();
    double position = 0.0;
    for (auto _ : state) {
        position = nextPosition(position);
        playback.setPosition(position);
        // The event loop paints what the move marked dirty, as between two ticks.
        QApplication::processEvents();
    }
}

BENCHMARK(BM_ModelOnly)->Arg(150)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModelAndBar)->Arg(150)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModelAndPaintedBar)->Arg(150)->Arg(100'000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return stratavue::bench::runSelectedBenchmarks(argc, argv); }
