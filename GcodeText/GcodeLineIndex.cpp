/*
 * Builds a sparse table of line offsets in one pass, finds the checkpoint from which to scan for a
 * line, and turns a line's raw bytes into displayable UTF-8. The index holds offsets only, so it
 * must be used with the text it was made from.
 */
#include "GcodeText/GcodeLineIndex.h"

#include "GcodeCore/LineEnds.h"
#include "GcodeCore/TextDecoding.h"

#include <algorithm>
#include <cstring>

namespace stratavue {

namespace {

constexpr char replacementCharacter[] = "\xEF\xBF\xBD";

// UTF-8 with each maximal ill-formed subpart (an invalid byte, or a sequence cut short) replaced
// by one U+FFFD.
std::string repairedText(const unsigned char* bytes, std::size_t size)
{
    std::string text;
    text.reserve(size);
    std::size_t at = 0;
    while (at < size) {
        // G-code is nearly all ASCII: copy runs of it whole.
        std::size_t run = at;
        while (run < size && bytes[run] < 0x80)
            ++run;
        text.append(reinterpret_cast<const char*>(bytes + at), run - at);
        at = run;
        if (at == size)
            break;
        const UTF8Prefix prefix = utf8Prefix(std::span(bytes + at, size - at));
        if (prefix.complete)
            text.append(reinterpret_cast<const char*>(bytes + at), prefix.taken);
        else
            text += replacementCharacter;
        // Both branches advance by the prefix's length, so an ill-formed one is skipped as a unit
        // and yields a single replacement character.
        at += prefix.taken;
    }
    return text;
}

} // namespace

GcodeLineIndex GcodeLineIndex::of(std::span<const std::byte> text)
{
    GcodeLineIndex index;
    const auto* const begin = reinterpret_cast<const char*>(text.data());
    const auto* const end = begin + text.size();
    const auto* at = begin;
    std::int64_t breaks = 0;
    LineEnds lineEnds(begin, end);
    while (at < end) {
        const LineEnds::Line line = lineEnds.lineFrom(at);
        // An unterminated last line has no line after it, so there is no further offset to record.
        if (!line.terminated)
            break;
        at = line.next;
        if (++breaks % linesPerCheckpoint == 0)
            index.checkpoints.push_back(std::int64_t(at - begin));
    }
    return index;
}

GcodeLineIndex::Start GcodeLineIndex::start(std::int64_t line) const
{
    if (line <= linesPerCheckpoint)
        return {0, 1};
    const auto k = std::min<std::int64_t>(std::int64_t(checkpoints.size()) - 1, (line - 1) / linesPerCheckpoint);
    return {checkpoints[std::size_t(k)], k * linesPerCheckpoint + 1};
}

std::string GcodeLineIndex::lineText(std::span<const std::byte> lineBytes)
{
    std::size_t size = lineBytes.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(lineBytes.data());
    // LF is removed before CR, so CR LF loses both bytes and a lone CR is caught by the second
    // test.
    if (size > 0 && bytes[size - 1] == '\n')
        --size;
    if (size > 0 && bytes[size - 1] == '\r')
        --size;
    // The cut comes before the repair: a character split at byte 200 becomes U+FFFD, and the
    // result can exceed 200 bytes because each replacement takes three.
    return repairedText(bytes, std::min(size, maximumLineBytes));
}

} // namespace stratavue
