#pragma once

#include "GcodeCore/ParseProgress.h"
#include "GcodeCore/PrintJob.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stop_token>

namespace stratavue {

// Temporary minimal G-code reader: one layer of the G0/G1 moves.
class GcodeParser {
public:
    struct Configuration {
        int progressLineInterval = 65'536;
        std::int64_t maximumSegments = 40'000'000;
    };

    GcodeParser() = default;
    explicit GcodeParser(Configuration configuration) : configuration_(configuration) {}

    PrintJob parseSynchronously(const std::filesystem::path& file, const ProgressCallback& onProgress,
                                std::stop_token stop = {}) const;
    PrintJob parseSynchronously(std::span<const std::byte> contents, const std::filesystem::path& source,
                                const ProgressCallback& onProgress, std::stop_token stop = {}) const;
    PrintJob parseSynchronously(std::span<const std::byte> contents, const std::filesystem::path& source,
                                std::stop_token stop = {}) const;
    static void validateContents(std::span<const std::byte> contents);

private:
    Configuration configuration_;
};

} // namespace stratavue
