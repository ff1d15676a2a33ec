#include "bench/support/BenchFile.h"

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

} // namespace stratavue::bench
