#pragma once

#include "GcodeCore/Layer.h"
#include "GcodeCore/ParseProgress.h"
#include "GcodeCore/PrintJob.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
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
        // Reading stops too once the job holds more layers than this (with the same warning).
        std::int64_t maximumLayers = std::numeric_limits<std::int64_t>::max();
        // Above 0, the job keeps at most about this many segments and retractions of all it reads
        // (LayerAccumulator::keepThinned): its layers, bounds and totals stay those of the whole file.
        std::int64_t keptSegmentBudget = 0;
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
    // Fills the span with the text's next bytes and returns how many; 0 at its end.
    using ReadSome = std::function<std::size_t(std::span<std::byte>)>;
    // Reads text that comes in pieces (a pipe-free file read piece by piece, whatever its size,
    // in a few megabytes of memory); `totalBytes` is its expected size, for progress only. A line
    // longer than streamLineLimit is skipped as an invalid line. No progress is reported; stops
    // with Cancelled at progress points. Throws ParseError as the other readers do, and lets
    // what `readSome` throws pass.
    [[nodiscard]] PrintJob parseStream(const ReadSome& readSome, std::int64_t totalBytes,
                                       const std::filesystem::path& source, std::stop_token stop = {}) const;
    static constexpr std::size_t streamLineLimit = std::size_t(4) << 20;

    // The same without progress; still stops with Cancelled at progress points.
    [[nodiscard]] PrintJob parseSynchronously(std::span<const std::byte> contents, const std::filesystem::path& source,
                                              std::stop_token stop = {}) const;
    // Throws emptyFile, compressedBambuArchive, binaryGcode or notTextGcode for data that is not G-code text.
    static void validateContents(std::span<const std::byte> contents);

    // The median rise between consecutive layers above 0.0001 mm; none with fewer than 3 layers.
    static std::optional<double> medianLayerHeight(const std::vector<Layer>& layers);

private:
    Configuration configuration_;
};

} // namespace stratavue
