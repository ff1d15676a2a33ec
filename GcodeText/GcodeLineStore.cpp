/*
 * Serves a G-code text by rows, which are either all its lines or only its code lines, and decodes
 * line text on demand. countLines first scans the text; the constructor takes that scan with the
 * text and its index, and all three must describe the same bytes. lineAt and rowOf convert between
 * rows and line numbers, while line fetches text through a cache of decoded blocks that block
 * fills with decodeLines.
 */
#include "GcodeText/GcodeLineStore.h"

#include "GcodeCore/LineEnds.h"
#include "GcodeText/GcodeLineWalk.h"

#include <algorithm>
#include <cstring>

namespace stratavue {

namespace {

// Not blank (spaces and tabs only) and not a ';' comment.
bool isCodeLine(const char* first, const char* last)
{
    while (first < last && (*first == ' ' || *first == '\t'))
        ++first;
    return first < last && *first != ';';
}

const std::string emptyText;
const std::vector<std::string> noLines;

// The list lives as long as the document: it keeps what it holds, not the room its growth left
// (up to as much again).
GcodeLineStore::Scan finished(GcodeLineStore::Scan scan, std::int64_t lineCount)
{
    scan.lineCount = lineCount;
    scan.codeLines.shrink_to_fit();
    return scan;
}

} // namespace

std::optional<GcodeLineStore::Scan> GcodeLineStore::countLines(std::span<const std::byte> text,
                                                               std::int64_t maximumLines)
{
    Scan scan;
    if (text.empty())
        return scan;
    // A first guess of one code line per 32 bytes, to limit regrowth; finished gives back the
    // unused room.
    scan.codeLines.reserve(text.size() / 32);
    const auto* at = reinterpret_cast<const char*>(text.data());
    const auto* const end = at + text.size();
    std::int64_t line = 1;
    LineEnds lineEnds(at, end);
    while (at < end) {
        // Checked only when another line begins, so a text of exactly maximumLines lines passes.
        // Line numbers are stored in 32 bits, so the limit must fit in them.
        if (line > maximumLines)
            return std::nullopt;
        const LineEnds::Line found = lineEnds.lineFrom(at);
        if (isCodeLine(at, found.end))
            scan.codeLines.push_back(std::int32_t(line));
        if (!found.terminated)
            return finished(std::move(scan), line);
        at = found.next;
        ++line;
    }
    return finished(std::move(scan), line - 1); // the text ends with a line end: no line after it
}

GcodeLineStore::GcodeLineStore(SharedBytes text, GcodeLineIndex index, Scan scan)
    : text_(std::move(text)), index_(std::move(index)), lineCount_(scan.lineCount),
      codeLines_(std::move(scan.codeLines))
{}

std::int64_t GcodeLineStore::rowCount(Rows rows) const
{
    return rows == Rows::allLines ? lineCount_ : std::int64_t(codeLines_.size());
}

std::int64_t GcodeLineStore::lineAt(Rows rows, std::int64_t row) const
{
    // Rows count from 0 and lines from 1, which leaves 0 free to mean no such row.
    if (row < 0 || row >= rowCount(rows))
        return 0;
    return rows == Rows::allLines ? row + 1 : codeLines_[std::size_t(row)];
}

std::optional<std::int64_t> GcodeLineStore::rowOf(Rows rows, std::int64_t line) const
{
    if (line < 1 || rowCount(rows) == 0)
        return std::nullopt;
    // A line past the end maps to the last row.
    if (rows == Rows::allLines)
        return std::min(line, lineCount_) - 1;
    const auto after = std::upper_bound(codeLines_.begin(), codeLines_.end(), line);
    if (after == codeLines_.begin())
        return std::nullopt;
    return std::int64_t(after - codeLines_.begin()) - 1;
}

// Not const, since a miss changes the cache; calls from several threads need a lock outside. The
// returned reference is good only until later calls drop its block.
const std::string& GcodeLineStore::line(std::int64_t n)
{
    if (n < 1 || n > lineCount_)
        return emptyText;
    const std::vector<std::string>& lines = block((n - 1) / linesPerBlock);
    const auto i = std::size_t((n - 1) % linesPerBlock);
    return i < lines.size() ? lines[i] : emptyText;
}

const std::vector<std::string>& GcodeLineStore::block(std::int64_t k)
{
    if (k < 0)
        return noLines;
    // A hit does not move the block in order_, so blocks are dropped by age of decoding, not by
    // last use.
    if (const auto found = blocks_.find(k); found != blocks_.end())
        return found->second;
    auto& lines = blocks_[k] = decodeLines(linesPerBlock, k * linesPerBlock + 1, text_.span(), index_);
    order_.push_back(k);
    // The new block is at the back and the oldest at the front, so the block about to be returned
    // survives as long as maximumBlocks is at least 1.
    while (order_.size() > maximumBlocks) {
        blocks_.erase(order_.front());
        order_.pop_front();
    }
    return lines;
}

std::vector<std::string> GcodeLineStore::decodeLines(std::int64_t count, std::int64_t first,
                                                     std::span<const std::byte> text, const GcodeLineIndex& index)
{
    std::vector<std::string> lines;
    if (first < 1 || text.empty() || count < 1)
        return lines;
    // Capped at one block, so a huge count does not reserve room the text may never fill.
    lines.reserve(std::size_t(std::min<std::int64_t>(count, linesPerBlock)));
    walkLines(text, index.start(first), [&](std::int64_t number, std::span<const std::byte> bytes) {
        // Lines between the checkpoint and first are passed over without being decoded.
        if (number >= first)
            lines.push_back(GcodeLineIndex::lineText(bytes));
        return std::int64_t(lines.size()) < count;
    });
    return lines;
}

} // namespace stratavue
