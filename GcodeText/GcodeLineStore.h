#pragma once

#include "GcodeText/GcodeLineIndex.h"
#include "GcodeText/SharedBytes.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace stratavue {

// The lines of a G-code text by number, decoded on demand in blocks of 2048 lines, at most six
// blocks kept (the first decoded is the first dropped). Knows the line count and the code lines
// (not blank, not a ';' comment) from one scan made off the GUI thread. The rows of a view are
// served for all lines or code lines only without a list of every line. GUI thread only.
class GcodeLineStore {
public:
    static constexpr std::int64_t linesPerBlock = 2048;
    static constexpr std::size_t maximumBlocks = 6;
    // Line numbers are 32-bit: a text of more lines is refused.
    static constexpr std::int64_t maximumLineCount = std::numeric_limits<std::int32_t>::max();

    // The line scan: the line count (a final LF closes the last line, it opens none) and the
    // ascending code lines.
    struct Scan {
        std::int64_t lineCount = 0;
        std::vector<std::int32_t> codeLines;
        bool operator==(const Scan&) const = default;
    };
    // One pass over the bytes, no strings; none when the text has more than maximumLines lines.
    // Any thread.
    static std::optional<Scan> countLines(std::span<const std::byte> text,
                                          std::int64_t maximumLines = maximumLineCount);

    GcodeLineStore(SharedBytes text, GcodeLineIndex index, Scan scan);

    std::int64_t lineCount() const { return lineCount_; }
    const std::vector<std::int32_t>& codeLines() const { return codeLines_; }
    const SharedBytes& text() const { return text_; }
    const GcodeLineIndex& index() const { return index_; }

    // Rows of a view: all lines (row r is line r + 1) or code lines only.
    enum class Rows : std::uint8_t { allLines, codeLines };
    std::int64_t rowCount(Rows rows) const;
    // The line number shown in a row; 0 outside the rows.
    std::int64_t lineAt(Rows rows, std::int64_t row) const;
    // The row of a line, or of the nearest shown line before it; none when no row is at or before it.
    std::optional<std::int64_t> rowOf(Rows rows, std::int64_t line) const;

    // The text of line n (1-based); empty outside 1 … lineCount. Decodes its block when needed.
    const std::string& line(std::int64_t n);
    // The texts of block k, from the cache or freshly decoded.
    const std::vector<std::string>& block(std::int64_t k);
    // The blocks cached, in the order they were decoded.
    const std::deque<std::int64_t>& cachedBlocks() const { return order_; }

    // Up to count consecutive line texts from line first (the empty remainder after a final LF
    // included); empty for first below 1 or an empty text. Any thread.
    static std::vector<std::string> decodeLines(std::int64_t count, std::int64_t first, std::span<const std::byte> text,
                                                const GcodeLineIndex& index);

private:
    SharedBytes text_;
    GcodeLineIndex index_;
    std::int64_t lineCount_ = 0;
    std::vector<std::int32_t> codeLines_;
    std::unordered_map<std::int64_t, std::vector<std::string>> blocks_;
    std::deque<std::int64_t> order_;
};

} // namespace stratavue
