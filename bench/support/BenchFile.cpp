/*
 * Settles which print the big-print benchmarks work on: a G-code file named in the environment
 * when there is one, otherwise a generated print. bigPrintJob joins both ways and holds its job
 * until the process ends.
 */
#include "bench/support/BenchFile.h"
#include "bench/support/SyntheticPrint.h"

#include "GcodeCore/GcodeParser.h"

#include <cstdlib>

namespace stratavue::bench {

std::optional<std::filesystem::path> benchFile()
{
    const char* named = std::getenv("STRATAVUE_BENCH_FILE");
    if (named == nullptr || *named == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(named);
}

std::shared_ptr<const PrintJob> parseBenchFile(const std::filesystem::path& file)
{
    return std::make_shared<const PrintJob>(GcodeParser().parseSynchronously(file, [](const auto&) {}));
}

const std::shared_ptr<const PrintJob>& bigPrintJob()
{
    // If parsing throws, the static stays unset and the next call tries again.
    static const auto job = [] {
        if (const auto file = benchFile()) {
            return parseBenchFile(*file);
        }
        SyntheticPrint print = SyntheticPrint::bigPrint();
        print.source = "/nonexistent/big.gcode";
        return print.sharedJob();
    }();
    return job;
}

} // namespace stratavue::bench
