#pragma once

#include "GcodeCore/Layer.h"
#include "GcodeCore/ParseProgress.h"
#include "GcodeCore/PrintJob.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

namespace stratavue {

// Reads G-code text into a PrintJob. A plain value: any number of parses may run at once.
class GcodeParser {
public:
    struct Configuration {
        int progressLineInterval = 65'536; // lines between two progress points (at least 1)
        // Reading stops once the job holds more records than this: segments and retractions
        // together, so that no kind of line can grow the job past the budget.
        std::int64_t maximumSegments = 40'000'000;
        bool operator==(const Configuration&) const = default;
    };

    GcodeParser() = default;
    explicit GcodeParser(Configuration configuration);
    const Configuration& configuration() const { return configuration_; }

    // Reads a file (memory-mapped); throws ParseError::unreadable(last path component) when it cannot be opened or
    // read.
    [[nodiscard]] PrintJob parseSynchronously(const std::filesystem::path& file, const ProgressCallback& onProgress,
                                              std::stop_token stop = {}) const;
    // The callback gets HeaderReady, Reading, LayerCompleted (never Finished). Throws ParseError or Cancelled.
    [[nodiscard]] PrintJob parseSynchronously(std::span<const std::byte> contents, const std::filesystem::path& source,
                                              const ProgressCallback& onProgress, std::stop_token stop = {}) const;
    // The same without progress; still stops with Cancelled at progress points.
    [[nodiscard]] PrintJob parseSynchronously(std::span<const std::byte> contents, const std::filesystem::path& source,
                                              std::stop_token stop = {}) const;
    // Throws emptyFile, compressedBambuArchive or notTextGcode for data that is not G-code text.
    static void validateContents(std::span<const std::byte> contents);

    // The median rise between consecutive layers above 0.0001 mm; none with fewer than 3 layers.
    static std::optional<double> medianLayerHeight(const std::vector<Layer>& layers);

private:
    Configuration configuration_;
};

} // namespace stratavue
