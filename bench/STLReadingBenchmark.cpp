// Binary STL reading throughput, against copying the same bytes (the memory-bandwidth baseline).

#include "GcodeCore/STLParser.h"
#include "bench/support/BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A binary STL of `count` small facets spread over a 200 mm cube.
std::vector<std::byte> binarySTL(std::uint32_t count)
{
    // Binary STL holds an 80-byte header, a 4-byte facet count, then 50 bytes per facet, so two
    // facets take 184 bytes. Header text, normals and attribute words stay at this zero fill.
    std::vector<std::byte> bytes(84 + 50 * std::size_t(count), std::byte{0});
    std::memcpy(bytes.data() + 80, &count, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        // x steps fastest and y advances after 1000 facets; z wraps at 997, so it drifts against
        // x: facet 1000 starts at (0, 0.2, 0.6).
        const float x = float(i % 1000) * 0.2f;
        const float y = float((i / 1000) % 1000) * 0.2f;
        const float z = float(i % 997) * 0.2f;
        const float corners[9] = {x, y, z, x + 0.5f, y, z + 0.1f, x, y + 0.5f, z + 0.3f};
        // The 12 skips the facet's normal. Facet 1 has its corners at offset 146, not a multiple
        // of four, hence memcpy instead of a float pointer.
        std::memcpy(bytes.data() + 84 + 50 * std::size_t(i) + 12, corners, sizeof corners);
    }
    return bytes;
}

const std::vector<std::byte>& model()
{
    static const auto bytes = binarySTL(2'000'000); // 100 MB
    return bytes;
}

void copyBaseline(benchmark::State& state)
{
    const auto& bytes = model();
    std::vector<std::byte> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

void readBinarySTL(benchmark::State& state)
{
    const auto& bytes = model();
    for (auto _ : state) {
        // The result is constructed and destroyed within each timed pass, whereas the copy
        // baseline reuses one buffer.
        auto result = stratavue::STLParser::parse(bytes);
        benchmark::DoNotOptimize(result.triangles.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

} // namespace

BENCHMARK(copyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(readBinarySTL)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) { return stratavue::bench::runSelectedBenchmarks(argc, argv); }
