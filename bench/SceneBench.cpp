// Scene building speed and memory: meshes of a generated 4,000,000-segment job on all cores and
// on one, the cost of a new fraction of the current layer against a full re-layout of that layer,
// and the scene's bytes per segment. A plain pass over the segments is the baseline.

#include "GcodeCore/PrintJob.h"
#include "GcodeRender/LayerMeshBuilder.h"
#include "GcodeRender/LayerPartitioner.h"
#include "GcodeRender/PrintJobScene.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/SyntheticPrint.h"

#include <benchmark/benchmark.h>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <memory>

using namespace stratavue;

namespace {

constexpr int layerCount = 2000;
constexpr int segmentsPerLayer = 2000; // 4,000,000 segments

// A print-like job: each layer an 80 mm round part's two wall loops of 200 moves, a zig-zag infill
// whose feed rates vary move to move, every 7th infill move a bridge and every 25th move a travel,
// so that every layer's layout has many runs.
const PrintJob& generatedJob()
{
    static const PrintJob job = [] {
        bench::SyntheticPrint print;
        print.layerCount = layerCount;
        print.segmentsPerLayer = segmentsPerLayer;
        print.footprint = bench::SyntheticPrint::Footprint::round;
        print.size = 80.0f;
        print.centre = {100.0f, 100.0f};
        print.wallLoops = 2;
        print.wallMoves = 200;
        print.infillSpacing = 0.1f;
        print.infillMoveLength = 100.0f; // each line one move
        print.travelBetweenLines = false;
        print.infillFeedrateSpread = 1.0f;
        print.travelEvery = 25;
        print.bridgeEvery = 7;
        print.durationSource = PrintJob::DurationSource::slicer;
        return print.job();
    }();
    return job;
}

PrintHeader header()
{
    PrintHeader h;
    h.layerHeight = 0.2;
    return h;
}

std::size_t sceneBytes(const PrintJobScene& scene)
{
    std::size_t bytes = 0;
    for (const SceneLayer& node : scene.layers()) {
        if (node.built) {
            bytes += node.built->vertices.capacity() * sizeof(MeshVertex);
            bytes += node.built->order.capacity() * sizeof(std::int32_t);
        }
        if (node.layout) {
            bytes += node.layout->runs.capacity() * sizeof(LayerPartitioner::Run);
        }
        bytes += node.parts.capacity() * sizeof(MeshPart) + node.materialIds.capacity() * sizeof(int);
        bytes += sizeof(SceneLayer);
    }
    return bytes;
}

// Baseline: one pass over every segment, reading its end points.
void BM_Baseline_SegmentPass(benchmark::State& state)
{
    const PrintJob& job = generatedJob();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Layer& layer : job.layers) {
            for (const Segment& segment : layer.segments) {
                sum += segment.length();
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(job.segmentCount()));
}
BENCHMARK(BM_Baseline_SegmentPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: fresh memory of the size of the ribbon meshes (152 bytes a segment) written once;
// on a machine where page faults are dear this is the floor of any mesh building.
void BM_Baseline_FreshMemory(benchmark::State& state)
{
    const std::size_t bytes = generatedJob().segmentCount() * (4 * sizeof(MeshVertex) + 6 * sizeof(std::uint32_t));
    for (auto _ : state) {
        std::vector<std::vector<char>> blocks(layerCount);
        for (auto& block : blocks) {
            block.resize(bytes / layerCount);
        }
        benchmark::DoNotOptimize(blocks.data());
        state.PauseTiming();
        blocks.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Baseline_FreshMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// The vertices of every layer (ribbons, as the scene builds them past its prism budget).
void BM_BuildMeshes(benchmark::State& state)
{
    const PrintJob& job = generatedJob();
    std::unique_ptr<tbb::global_control> limit;
    if (state.range(0) > 0) {
        limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                      std::size_t(state.range(0)));
    }
    const LayerMeshBuilder builder{RenderQuality::ribbon, 0.2f, 2.4052818f};
    for (auto _ : state) {
        std::vector<std::optional<LayerMeshBuilder::Built>> meshes(job.layers.size());
        tbb::parallel_for(std::size_t(0), job.layers.size(),
                          [&](std::size_t i) { meshes[i] = builder.build(job.layers[i].segments); });
        benchmark::DoNotOptimize(meshes.data());
        state.PauseTiming();
        meshes.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(job.segmentCount()));
}
BENCHMARK(BM_BuildMeshes)->Arg(0)->Arg(1)->ArgName("cores(0=all)")->Unit(benchmark::kMillisecond)->UseRealTime();

// The same work on warm memory (each mesh dropped once built): the computing cost alone.
void BM_BuildMeshesWarm(benchmark::State& state)
{
    const PrintJob& job = generatedJob();
    std::unique_ptr<tbb::global_control> limit;
    if (state.range(0) > 0) {
        limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                      std::size_t(state.range(0)));
    }
    const LayerMeshBuilder builder{RenderQuality::ribbon, 0.2f, 2.4052818f};
    for (auto _ : state) {
        tbb::parallel_for(std::size_t(0), job.layers.size(), [&](std::size_t i) {
            const auto mesh = builder.build(job.layers[i].segments);
            benchmark::DoNotOptimize(mesh->vertices.data());
        });
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(job.segmentCount()));
}
BENCHMARK(BM_BuildMeshesWarm)->Arg(0)->Arg(1)->ArgName("cores(0=all)")->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole scene: plate, meshes, first layouts and parts of every layer, bounds.
void BM_LoadScene(benchmark::State& state)
{
    const PrintJob& job = generatedJob();
    std::unique_ptr<tbb::global_control> limit;
    if (state.range(0) > 0) {
        limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                      std::size_t(state.range(0)));
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        PrintJobScene scene;
        scene.load(header());
        scene.appendLayers(job.layers);
        scene.finishLoading(job);
        bytes = sceneBytes(scene);
        state.PauseTiming();
        {
            PrintJobScene released = std::move(scene);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(job.segmentCount()));
    state.counters["bytesPerSegment"] = double(bytes) / double(job.segmentCount());
}
BENCHMARK(BM_LoadScene)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("cores(0=all)")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The scene shared by the playback benchmarks.
PrintJobScene& loadedScene()
{
    static PrintJobScene scene = [] {
        PrintJobScene built;
        built.load(header());
        built.appendLayers(generatedJob().layers);
        built.finishLoading(generatedJob());
        built.setColorMode(ColorMode::speed); // many runs per layer
        built.showLayer(1000, 0.5);
        return built;
    }();
    return scene;
}

// Playback: a new fraction of the current layer (parts from its runs only).
void BM_ShowFraction(benchmark::State& state)
{
    PrintJobScene& scene = loadedScene();
    double fraction = 0.0;
    for (auto _ : state) {
        fraction = fraction >= 0.99 ? 0.01 : fraction + 0.013;
        scene.showLayer(1000, fraction);
    }
    state.counters["runs"] = double(scene.layers()[1000].layout->runs.size());
    state.counters["segmentsInLayer"] = double(scene.layers()[1000].layout->visibleSegmentCount);
}
BENCHMARK(BM_ShowFraction)->Unit(benchmark::kMicrosecond);

// For comparison: laying the same layer out again (proportional to its segments).
void BM_RelayoutLayer(benchmark::State& state)
{
    PrintJobScene& scene = loadedScene();
    const SceneLayer& node = scene.layers()[1000];
    LayerMeshBuilder::Built built = *node.built;
    LayerPartitioner::Context context;
    context.mode = ColorMode::speed;
    context.speedRange = scene.speedRange();
    for (auto _ : state) {
        auto layout = LayerPartitioner{built.quality}.layout(built, node.layer.segments, context);
        benchmark::DoNotOptimize(layout.runs.data());
    }
}
BENCHMARK(BM_RelayoutLayer)->Unit(benchmark::kMicrosecond);

// Playback across layers: stepping the current layer forward by one.
void BM_ShowNextLayer(benchmark::State& state)
{
    PrintJobScene& scene = loadedScene();
    std::int64_t layer = 1000;
    for (auto _ : state) {
        layer = layer >= 1999 ? 1000 : layer + 1;
        scene.showLayer(layer, 0.5);
    }
}
BENCHMARK(BM_ShowNextLayer)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return stratavue::bench::runSelectedBenchmarks(argc, argv); }
