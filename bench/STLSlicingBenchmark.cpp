// Slicing a model of about one million triangles: all cores against one core (the baseline).

#include "GcodeCore/STLSlicer.h"
#include "bench/support/BenchmarkMain.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// A UV sphere of radius 50 mm with 1000 × 500 quads: 998,000 triangles, 500 layers.
std::vector<stratavue::Triangle> sphere()
{
    constexpr int around = 1000;
    constexpr int rings = 500;
    const auto point = [](int i, int j) {
        // The modulo gives column 1000 the angle of column 0, so both sides of the seam get
        // identical vertices and the surface closes.
        const double theta = 2.0 * std::numbers::pi * double(i % around) / around;
        // phi runs from the bottom pole (j = 0, z = 0) to the top one (j = 500, z = 100).
        const double phi = std::numbers::pi * double(j) / rings;
        return glm::vec3(float(50.0 * std::sin(phi) * std::cos(theta)), float(50.0 * std::sin(phi) * std::sin(theta)),
                         float(50.0 - 50.0 * std::cos(phi)));
    };
    std::vector<stratavue::Triangle> triangles;
    triangles.reserve(std::size_t(around) * rings * 2);
    for (int j = 0; j < rings; ++j) {
        for (int i = 0; i < around; ++i) {
            const auto a = point(i, j), b = point(i + 1, j), c = point(i + 1, j + 1), d = point(i, j + 1);
            // At the bottom pole a and b coincide, so this triangle would have no area; in the top
            // ring c and d meet, which rules out the other one. That leaves 1,000,000 - 2 × 1000 =
            // 998,000.
            if (j > 0) {
                triangles.push_back({a, b, c});
            }
            if (j < rings - 1) {
                triangles.push_back({a, c, d});
            }
        }
    }
    return triangles;
}

const std::vector<stratavue::Triangle>& model()
{
    static const auto triangles = sphere();
    return triangles;
}

void slice(benchmark::State& state)
{
    const auto threads = std::size_t(state.range(0));
    std::unique_ptr<tbb::global_control> limit;
    // With 0 no limit is set and TBB keeps its default. Otherwise the cap holds only while this
    // object lives, so it must outlast the loop.
    if (threads > 0) {
        limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);
    }
    const stratavue::STLSlicer slicer;
    // Declared outside the loop because each job is gone when its iteration ends, while the
    // counter is set afterwards.
    std::size_t segments = 0;
    for (auto _ : state) {
        const auto job = slicer.makePrintJob(model(), "sphere.stl", {}, {});
        segments = job.segmentCount();
        benchmark::DoNotOptimize(segments);
    }
    state.counters["triangles"] = double(model().size());
    state.counters["segments"] = double(segments);
}

} // namespace

// Argument: worker threads (0 = every core); 1 is the serial baseline.
BENCHMARK(slice)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
int main(int argc, char** argv) { return stratavue::bench::runSelectedBenchmarks(argc, argv); }
