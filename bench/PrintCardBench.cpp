// `stratavue card` as a script runs it, one process per file: its wall time, processor seconds, peak
// resident memory and exit status. Inputs: the cube fixture (the baseline: start, one frame, the PNG),
// the big-print benchmark's print of 12,000,000 segments in 2,000 layers of 0.05 mm, needles of one and
// of a thousand sliver facets 19.99 m tall (a hundred thousand layers from 134 bytes and 50 KB), and the
// file named by STRATAVUE_BENCH_FILE. Run under xvfb-run, or without a display (the card needs none),
// with LIBGL_ALWAYS_SOFTWARE=1 for the figures of a machine without a GPU.
//
// The generated inputs are written into a temporary folder, or into the folder named by
// STRATAVUE_BENCH_INPUTS (kept, and reused when already there), with each card beside them, so that
// they can also be run by hand: `/usr/bin/time -v stratavue card INPUT --output card.png`.
#include "bench/support/BenchmarkMain.h"
#include "bench/support/ChildRun.h"
#include "bench/support/SyntheticPrint.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace stratavue;
namespace fs = std::filesystem;

namespace {

using Run = bench::ChildRun;

Run runCard(const fs::path& input, const fs::path& output)
{
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(STRATAVUE_APP_BINARY, "stratavue", "card", input.c_str(), "--output", output.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // No limit of its own: the card command keeps to its own budget.
    return bench::waitForChild(child, started, std::chrono::hours(1));
}

// The folder of the generated inputs and the cards, made once.
const fs::path& inputFolder()
{
    static const fs::path folder = bench::makeInputFolder("card");
    return folder;
}

fs::path generated(const std::string& name, const std::function<void(std::ofstream&)>& write)
{
    return bench::generatedInput(inputFolder(), name, write);
}

// A binary STL of `facets` sliver facets side by side, 19.99 m tall: each is cut once in every slab.
void writeNeedles(std::ofstream& out, int facets)
{
    out << std::string(80, ' ');
    const auto count = std::uint32_t(facets);
    out.write(reinterpret_cast<const char*>(&count), 4);
    for (int i = 0; i < facets; ++i) {
        const float x = 10.0f + 0.1f * float(i);
        const float values[12] = {0, 0, 0, x, 10, 0, x + 0.05f, 10, 0, x, 10, 19'990.0f};
        out.write(reinterpret_cast<const char*>(values), sizeof values);
        out.write("\0\0", 2);
    }
}

struct Input {
    std::string name;
    std::function<fs::path()> make;
};

std::vector<Input> inputs()
{
    std::vector<Input> all;
    all.push_back({"baseline-cube", [] { return fs::path(STRATAVUE_FIXTURES_DIR) / "cube-prusaslicer-0.2mm.gcode"; }});
    all.push_back({"big-print-12M-segments", [] {
                       return generated("big-print-12M.gcode", [](std::ofstream& out) {
                           bench::SyntheticPrint print = bench::SyntheticPrint::bigPrint();
                           print.source = "big-print.gcode";
                           out << print.gcode();
                       });
                   }});
    all.push_back({"needle-1-facet-134B",
                   [] { return generated("needle.stl", [](std::ofstream& out) { writeNeedles(out, 1); }); }});
    all.push_back({"needles-1000-facets-50KB",
                   [] { return generated("needles.stl", [](std::ofstream& out) { writeNeedles(out, 1000); }); }});
    if (const char* file = std::getenv("STRATAVUE_BENCH_FILE"); file != nullptr && *file != '\0') {
        all.push_back({"bench-file", [file] { return fs::path(file); }});
    }
    return all;
}

void cardOf(benchmark::State& state, const Input& input)
{
    const fs::path file = input.make();
    const fs::path output = inputFolder() / ("card-" + input.name + ".png");
    bench::measureRuns(state, output, [&] { return runCard(file, output); });
}

} // namespace

int main(int argc, char** argv)
{
    static const std::vector<Input> all = inputs();
    for (const Input& input : all) {
        benchmark::RegisterBenchmark(("card/" + input.name).c_str(), cardOf, input)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    return bench::runSelectedBenchmarks(argc, argv);
}
