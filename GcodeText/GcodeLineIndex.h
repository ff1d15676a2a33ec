#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace stratavue {

// Byte offsets of every 4096th line of a text, so that any line is reached by scanning at most
// 4095 line ends. Lines are numbered from 1 and end at LF, CR or CR LF, as the reader counts
// them. A plain value; any thread.
struct GcodeLineIndex {
    static constexpr std::int64_t linesPerCheckpoint = 4096;
    static constexpr std::size_t maximumLineBytes = 200;

    // checkpoints[k]: the offset at which line k × 4096 + 1 begins; the first is always 0.
    std::vector<std::int64_t> checkpoints{0};

    bool operator==(const GcodeLineIndex&) const = default;

    // The index of a text: one pass.
    static GcodeLineIndex of(std::span<const std::byte> text);

    // Where to start scanning for line (≥ 1): the offset and the number of the line there.
    struct Start {
        std::int64_t offset = 0;
        std::int64_t line = 1;
    };
    Start start(std::int64_t line) const;

    // A line as shown: without its line end (LF, CR or CR LF), cut to its first 200 bytes, with every
    // invalid or cut UTF-8 sequence replaced by U+FFFD.
    static std::string lineText(std::span<const std::byte> lineBytes);
};

} // namespace stratavue
