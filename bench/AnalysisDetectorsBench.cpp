// Rasterising and examining every layer of a generated 2,000,000-segment job on one core:
// layers per second, and the peak heap a worker holds above the job while it does so.
// The baseline is rasterising alone (the footprints the engine paints for every layer).

#include "GcodeAnalysis/AnalysisEngine.h"
#include "GcodeAnalysis/LayerFootprints.h"
#include "GcodeCore/PrintJob.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/ProcessMemory.h"
#include "bench/support/SyntheticPrint.h"

#include <benchmark/benchmark.h>
#include <tbb/scalable_allocator.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <new>
#include <optional>

namespace {

std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

void noteAllocation(void* pointer)
{
    if (pointer == nullptr) {
        return;
    }
    const auto size = static_cast<long long>(malloc_usable_size(pointer));
    const long long now = liveBytes.fetch_add(size) + size;
    long long peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}

} // namespace

void* operator new(std::size_t size)
{
    void* pointer = std::malloc(size == 0 ? 1 : size);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    noteAllocation(pointer);
    return pointer;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* pointer) noexcept
{
    if (pointer != nullptr) {
        liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(pointer)));
        std::free(pointer);
    }
}

void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }
#pragma GCC diagnostic pop

using namespace stratavue;

namespace {

constexpr int layerCount = 500;
constexpr int segmentsPerLayer = 4000;

// A 60 mm square part: three wall loops of one move a side and dense infill in 2 mm moves, a
// side that leans out over the upper half with support under it, a bridge every 50 layers and
// fast walls every 40.
const PrintJob& generatedJob()
{
    static const PrintJob job = [] {
        bench::SyntheticPrint print;
        print.layerCount = layerCount;
        print.segmentsPerLayer = segmentsPerLayer;
        print.centre = {35.0f, 35.0f};
        print.size = 60.0f;
        print.wallMoves = 4;
        print.infillMoveLength = 2.0f;
        print.overhangs = true;
        print.layerSeconds = 20.0;
        return print.job();
    }();
    return job;
}

// Range 0: the grid over the part itself; range 1: the grid over a 200 mm plate, as when a
// purge line at the plate's corner widens the job's bounds.
LayerGrid gridOf(const PrintJob& job, const benchmark::State& state)
{
    if (state.range(0) == 0) {
        return AnalysisEngine::gridFor(job);
    }
    // The grid of a job that spans the whole 200 mm plate.
    PrintJob plate;
    plate.bounds = job.bounds;
    plate.bounds.expand({0, 0, 0});
    plate.bounds.expand({200, 200, 0});
    return AnalysisEngine::gridFor(plate);
}

// Bitmap words come from oneTBB's scalable allocator, which operator new does not see, so the
// worker's peak is also measured as the growth of the process's peak resident memory.
struct ResidentPeak {
    std::int64_t before = 0;
    void start()
    {
        scalable_allocation_command(TBBMALLOC_CLEAN_ALL_BUFFERS, nullptr); // start without cached blocks
        bench::resetPeakResident();
        before = bench::residentBytes();
    }
    std::int64_t growthBytes() const { return bench::peakResidentBytes() - before; }
};

void reportCounters(benchmark::State& state, long long peakAboveBaseline, std::int64_t residentGrowthBytes)
{
    state.counters["peak_resident_growth_MiB"] = double(residentGrowthBytes) / (1024.0 * 1024.0);
    state.counters["layers_per_second"] =
        benchmark::Counter(double(layerCount) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_new_MiB"] = double(peakAboveBaseline) / (1024.0 * 1024.0);
    state.counters["segments"] = double(generatedJob().segmentCount());
}

void BM_RasteriseEveryLayer(benchmark::State& state)
{
    const PrintJob& job = generatedJob();
    const LayerGrid grid = gridOf(job, state);
    long long peakAbove = 0;
    std::int64_t resident = 0;
    for (auto _ : state) {
        ResidentPeak peak;
        peak.start();
        const long long baseline = liveBytes.load();
        peakBytes.store(baseline);
        for (const auto& layer : job.layers) {
            LayerFootprints footprints(layer, grid);
            benchmark::DoNotOptimize(footprints);
        }
        peakAbove = std::max(peakAbove, peakBytes.load() - baseline);
        resident = std::max(resident, peak.growthBytes());
    }
    reportCounters(state, peakAbove, resident);
}

void BM_RasteriseAndExamineEveryLayer(benchmark::State& state)
{
    const PrintJob& job = generatedJob();
    const LayerGrid grid = gridOf(job, state);
    const AnalysisContext context{MaterialProfile::pla(), layerCount, 0.2, false};
    const auto detectors = AnalysisEngine::enabledDetectors(AnalysisEngine::defaultDetectors(), context);
    long long peakAbove = 0;
    std::int64_t resident = 0;
    std::size_t riskCount = 0;
    for (auto _ : state) {
        ResidentPeak peak;
        peak.start();
        const long long baseline = liveBytes.load();
        peakBytes.store(baseline);
        riskCount = AnalysisEngine::examineLayers(job, grid, context, detectors, 0, layerCount)->size();
        peakAbove = std::max(peakAbove, peakBytes.load() - baseline);
        resident = std::max(resident, peak.growthBytes());
    }
    reportCounters(state, peakAbove, resident);
    state.counters["risks"] = double(riskCount);
    state.counters["grid_cells"] = double(grid.width) * double(grid.height);
}

} // namespace

BENCHMARK(BM_RasteriseEveryLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RasteriseAndExamineEveryLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) { return stratavue::bench::runSelectedBenchmarks(argc, argv); }
