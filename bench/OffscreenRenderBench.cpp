// Off-screen frames of a generated print of 1,000,000 segments in 2,000 layers at 1280 × 720, on
// whatever OpenGL the machine offers (Mesa's software renderer in CI: LIBGL_ALWAYS_SOFTWARE=1).
#include "GcodeRender/GL/GLRenderError.h"
#include "GcodeRender/GL/OffscreenRenderer.h"
#include "GcodeRender/GL/RenderScene.h"
#include "GcodeRender/GL/SceneCamera.h"
#include "bench/support/BenchmarkMain.h"
#include "bench/support/SyntheticPrint.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

using namespace stratavue;

namespace {

// Measures how fast OffscreenRenderer draws a large generated print: against an empty frame,
// unchanged with and without shadow, on a new renderer, and while the shown layer moves. The
// GeneratedPrint constructor builds the meshes once, and print() shares them between the
// benchmarks. Every benchmark that draws the print first sets the draw items through show() and
// the shadow switch of the first light, because an earlier one may have left other values in the
// shared scene. Renderers are not shared: each benchmark makes its own through makeRenderer() and
// returns early when that gives null.
constexpr int layerCount = 2000;
constexpr int segmentsPerLayer = 500;
// Compared once at the start of a layer, so no layer mixes the two shapes. With 500 segments per
// layer, layers 0 to 799 become prisms (800 × 500 = 400,000) and layer 800 is the first one of
// ribbons.
constexpr std::size_t prismBudget = 400000; // layers after this many segments are built as flat ribbons
constexpr float layerHeight = 0.1f;

struct MeshLayer {
    std::vector<RenderVertex> vertices;
    std::vector<std::uint32_t> indices;
    BoundingBox bounds;
    std::vector<DrawItem> items; // runs of filament and travel, like a filament-mode layout
};

// The print of SceneFrameBench (loops that wander a little from layer to layer), its meshes made
// here by hand: prisms, then ribbons.
struct GeneratedPrint {
    std::vector<MeshLayer> layers;
    RenderScene scene;
    std::size_t triangles = 0;

    GeneratedPrint()
    {
        const PrintJob job = bench::SyntheticPrint::wanderingLoop(layerCount, segmentsPerLayer, layerHeight).job();
        layers.resize(layerCount);
        std::size_t segmentTotal = 0;
        for (int l = 0; l < layerCount; ++l) {
            MeshLayer& layer = layers[static_cast<std::size_t>(l)];
            const SegmentList& segments = job.layers[static_cast<std::size_t>(l)].segments;
            const bool prism = segmentTotal < prismBudget;
            segmentTotal += segments.size();
            // A prism is two rings of 4 corners joined by 4 sides of 2 triangles, its ends left
            // open; a ribbon is one rectangle. Both counts must match what the branches below
            // push, since the draw ranges and the triangle total are computed from perIndex.
            const int perVertex = prism ? 8 : 4;
            const int perIndex = prism ? 24 : 6;
            layer.vertices.reserve(segments.size() * static_cast<std::size_t>(perVertex));
            layer.indices.reserve(segments.size() * static_cast<std::size_t>(perIndex));
            for (const Segment& segment : segments) {
                const glm::vec3 start = segment.from;
                const glm::vec3 end = segment.to;
                // Needs two distinct end points: a segment of zero length has no direction to
                // normalize.
                const glm::vec3 dir = glm::normalize(end - start);
                // A lift has no direction on the plate: its cross-section lies along x.
                const glm::vec2 flat(dir.x, dir.y);
                // The direction on the plate turned by a quarter: a move along +x gives a side of
                // +y. The length test keeps a vertical move from normalizing a zero vector.
                const glm::vec3 side = glm::length(flat) > 1e-6f ? glm::normalize(glm::vec3(-flat.y, flat.x, 0.0f))
                                                                 : glm::vec3(1.0f, 0.0f, 0.0f);
                // For a move along +x this comes out as (0, 0, -1). The cross-section is
                // symmetrical, so the sign changes only the order of its corners.
                const glm::vec3 up = glm::cross(side, dir);
                const float halfWidth = 0.225f;
                // Indices count from the start of this layer's own vertices, so the base is taken
                // before the segment adds any.
                const auto base = static_cast<std::uint32_t>(layer.vertices.size());
                if (prism) {
                    const float halfHeight = layerHeight * 0.5f;
                    // The cross-section is a diamond, 0.45 wide and 0.1 high, with its corners on
                    // the two axes. Each corner's normal points straight out from the centre line
                    // and is shared by the two sides that meet there.
                    const glm::vec3 d[4] = {side * halfWidth, up * halfHeight, -side * halfWidth, -up * halfHeight};
                    for (int e = 0; e < 2; ++e) {
                        for (int k = 0; k < 4; ++k) {
                            RenderVertex v;
                            v.position = (e == 0 ? start : end) + d[k];
                            v.normal = glm::normalize(d[k]);
                            layer.vertices.push_back(v);
                            layer.bounds.expand(v.position);
                        }
                    }
                    for (std::uint32_t k = 0; k < 4; ++k) {
                        const std::uint32_t n = (k + 1) % 4;
                        // Two triangles between corner k and its neighbour on both rings; corners
                        // of the end ring are 4 higher. The last side wraps round: k = 3 gives n =
                        // 0 and the indices 3, 0, 4, 3, 4, 7.
                        for (std::uint32_t index : {k, n, 4 + n, k, 4 + n, 4 + k}) {
                            layer.indices.push_back(base + index);
                        }
                    }
                } else {
                    const glm::vec3 o = side * halfWidth;
                    // The corners go round the rectangle, so 0-1-2 and 0-2-3 split it along one
                    // diagonal. The normal is +z even where the segment climbs.
                    for (const glm::vec3& p : {start + o, start - o, end - o, end + o}) {
                        RenderVertex v;
                        v.position = p;
                        v.normal = {0.0f, 0.0f, 1.0f};
                        layer.vertices.push_back(v);
                        layer.bounds.expand(p);
                    }
                    for (std::uint32_t index : {0u, 1u, 2u, 0u, 2u, 3u}) {
                        layer.indices.push_back(base + index);
                    }
                }
                triangles += static_cast<std::size_t>(perIndex / 3);
            }
            // Runs: filament segments, then travel segments, and so on.
            const auto id = static_cast<std::uint64_t>(l + 1);
            std::size_t first = 0;
            // The loop runs one step past the last segment to close the final run, and the size is
            // tested first so that segments[s] is not read there. In a prism layer, three filament
            // segments and two travels give the index ranges 0 + 72 with material 0 and 72 + 48
            // with material 1. An empty layer skips the loop and gets no items.
            for (std::size_t s = 1; s <= segments.size(); ++s) {
                const bool travel = segments[first].kind == SegmentKind::travel;
                if (s == segments.size() || (segments[s].kind == SegmentKind::travel) != travel) {
                    layer.items.push_back({id, static_cast<std::uint32_t>(first * static_cast<std::size_t>(perIndex)),
                                           static_cast<std::uint32_t>((s - first) * static_cast<std::size_t>(perIndex)),
                                           travel ? 1u : 0u});
                    first = s;
                }
            }
        }
        for (int l = 0; l < layerCount; ++l) {
            const MeshLayer& layer = layers[static_cast<std::size_t>(l)];
            MeshInput mesh;
            // Must be the same id that the layer's draw items carry, layer number plus one, as it
            // ties the items to this mesh.
            mesh.id = static_cast<std::uint64_t>(l + 1);
            mesh.vertexRevision = 1;
            mesh.indexRevision = 1;
            // std::as_bytes gives a view and copies nothing. It points into the layer's vector, so
            // this loop runs only after every layer is complete, and the vectors are left alone
            // from then on.
            mesh.vertices = std::as_bytes(std::span(layer.vertices));
            mesh.indices = layer.indices;
            mesh.bounds = layer.bounds;
            scene.meshes.push_back(mesh);
        }
        RenderMaterial filament;
        filament.baseColor = {232.0f / 255.0f, 131.0f / 255.0f, 58.0f / 255.0f};
        filament.twoSided = true;
        // Copied after filament is filled in, so travel keeps its two-sided setting and changes
        // only colour and opacity.
        RenderMaterial travel = filament;
        travel.baseColor = {111.0f / 255.0f, 168.0f / 255.0f, 199.0f / 255.0f};
        travel.transparent = true;
        travel.opacity = 0.35f;
        // The order matters: the draw items name filament as 0 and travel as 1.
        scene.materials = {filament, travel};
        // Millimetres, z up, to metres, y up, with the print's centre at the origin.
        scene.transforms = {glm::rotate(glm::mat4(1.0f), glm::radians(-90.0f), glm::vec3(1.0f, 0.0f, 0.0f)) *
                            glm::scale(glm::mat4(1.0f), glm::vec3(0.001f)) *
                            glm::translate(glm::mat4(1.0f), glm::vec3(-125.0f, -105.0f, 0.0f))};
        // The light at index 0 is the one whose castsShadow the benchmarks set, so it must stay
        // first.
        scene.lights = {{{0.6f, 0.8f, -1.0f}, 2800.0f, true},
                        {{-0.8f, 0.7f, 0.4f}, 1000.0f, false},
                        {{0.0f, 1.0f, 0.2f}, 700.0f, false}};
        // Half the print's height in metres: 0.1 mm × 2,000 layers is 200 mm, so the target is at
        // 0.1. The camera distance below is 2.4 times the full height, 0.48.
        scene.cameraTarget = {0.0f, layerHeight * layerCount * 0.0005f, 0.0f};
        scene.framingDistance = layerHeight * layerCount * 0.001f * 2.4f;
    }

    // Items of layers 0 … last, the last drawn to `fraction` of its runs.
    void show(int last, double fraction)
    {
        scene.items.clear();
        for (int l = 0; l <= last; ++l) {
            // The fraction counts runs, not segments, and is rounded down: half of 5 runs is 2,
            // half of a single run is none. It must lie between 0 and 1, and last below
            // layerCount, or the copy would read past the end.
            const auto& items = layers[static_cast<std::size_t>(l)].items;
            const std::size_t count =
                l == last ? static_cast<std::size_t>(static_cast<double>(items.size()) * fraction) : items.size();
            scene.items.insert(scene.items.end(), items.begin(), items.begin() + static_cast<std::ptrdiff_t>(count));
        }
    }
};

GeneratedPrint& print()
{
    // Built on the first call and kept until the process ends. The benchmarks call it before their
    // timed loops, so the build is not measured.
    static GeneratedPrint generated;
    return generated;
}

std::unique_ptr<OffscreenRenderer> makeRenderer(benchmark::State& state)
{
    try {
        return std::make_unique<OffscreenRenderer>(QSize(1280, 720));
    } catch (const GLRenderError& error) {
        // Marks the benchmark as skipped with the error's text, but does not leave it: the caller
        // has to test for null and return.
        state.SkipWithError(error.what());
        return nullptr;
    }
}

// Baseline: an empty frame (clear, resolve of the multisampled buffer, read-back) at the same size.
void BM_OffscreenEmptyFrame(benchmark::State& state)
{
    auto renderer = makeRenderer(state);
    if (!renderer) {
        return;
    }
    const RenderScene empty;
    const SceneCamera camera = SceneCamera::threeQuarter(glm::vec3(0.0f), 1.0f);
    for (auto _ : state) {
        const QImage& image = renderer->render(empty, camera);
        benchmark::DoNotOptimize(image.constBits());
    }
    // kIsRate divides the count by the measured time, which is wall time here because of
    // UseRealTime.
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OffscreenEmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames per second with every layer shown, camera and scene unchanged; the argument turns the
// shadowing light on (1, the shadow map is drawn once and kept) or off (0).
void BM_OffscreenFrame(benchmark::State& state)
{
    GeneratedPrint& generated = print();
    generated.show(layerCount - 1, 1.0);
    generated.scene.lights[0].castsShadow = state.range(0) != 0;
    auto renderer = makeRenderer(state);
    if (!renderer) {
        return;
    }
    const SceneCamera camera = SceneCamera::threeQuarter(generated.scene.cameraTarget, generated.scene.framingDistance);
    renderer->render(generated.scene, camera); // uploads once
    for (auto _ : state) {
        const QImage& image = renderer->render(generated.scene, camera);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Statistics of the last frame alone, not a sum over the iterations.
    state.counters["drawCalls"] = static_cast<double>(renderer->lastStats().drawCalls);
    state.counters["triangles"] = static_cast<double>(generated.triangles);
}
BENCHMARK(BM_OffscreenFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fresh renderer showing layer 1,000 of 2,000: every mesh uploaded, then the first frame drawn.
void BM_ShowLayerFromScratch(benchmark::State& state)
{
    GeneratedPrint& generated = print();
    // The index counts from 0, so 999 is the thousandth layer. Only the draw items stop there;
    // scene.meshes still holds all 2,000 layers.
    generated.show(999, 1.0);
    generated.scene.lights[0].castsShadow = true;
    const SceneCamera camera = SceneCamera::threeQuarter(generated.scene.cameraTarget, generated.scene.framingDistance);
    for (auto _ : state) {
        state.PauseTiming();
        auto renderer = makeRenderer(state);
        state.ResumeTiming();
        if (!renderer) {
            return;
        }
        const QImage& image = renderer->render(generated.scene, camera);
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        // Destroyed by hand while the clock is paused; left to the end of the loop body, its
        // destruction would be timed.
        renderer.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowLayerFromScratch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Moving the shown layer on a renderer that holds the meshes: draw ranges only, no upload, but the
// shadow map is drawn again every frame (the timelapse case).
void BM_ShowLayerChange(benchmark::State& state)
{
    GeneratedPrint& generated = print();
    generated.scene.lights[0].castsShadow = true;
    auto renderer = makeRenderer(state);
    if (!renderer) {
        return;
    }
    const SceneCamera camera = SceneCamera::threeQuarter(generated.scene.cameraTarget, generated.scene.framingDistance);
    // One untimed frame of the whole print, so that the meshes are uploaded before the loop
    // starts.
    generated.show(layerCount - 1, 1.0);
    renderer->render(generated.scene, camera);
    int layer = 0;
    for (auto _ : state) {
        // Alternates between layers 999 and 1000, so each frame differs from the one before.
        // Rebuilding the item list is part of the measured time.
        generated.show(999 + (layer++ % 2), 0.5);
        const QImage& image = renderer->render(generated.scene, camera);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["uploadedBytes"] =
        static_cast<double>(renderer->lastStats().uploadedVertexBytes + renderer->lastStats().uploadedIndexBytes);
}
BENCHMARK(BM_ShowLayerChange)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Has to run before the application object is made, because Qt chooses its platform plugin in
    // that constructor.
    bench::useOffscreenPlatformUnlessNamed();
    QGuiApplication application(argc, argv);
    return bench::runSelectedBenchmarks(argc, argv, [] {
        std::printf("generated print: %d layers, %d segments, %zu triangles\n", layerCount,
                    layerCount * segmentsPerLayer, print().triangles);
    });
}
