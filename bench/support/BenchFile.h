#pragma once

#include "GcodeCore/PrintJob.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace stratavue::bench {

// The print file that STRATAVUE_BENCH_FILE names, for the benchmarks of big prints to measure a
// real slicer's output beside their generated print; none when the variable is unset or empty.
std::optional<std::filesystem::path> benchFile();

// That file read by the G-code parser as the application reads it; throws what the parser throws.
std::shared_ptr<const PrintJob> parseBenchFile(const std::filesystem::path& file);

// The big print the benchmarks measure: that file when it is named, else the generated big print
// (SyntheticPrint::bigPrint); made once per process.
const std::shared_ptr<const PrintJob>& bigPrintJob();

} // namespace stratavue::bench
