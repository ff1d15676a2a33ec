#pragma once

#include <cstring>

namespace stratavue {

// LF and CR each end a line (a CR LF pair is one line end).
inline bool isLineEnd(unsigned char c) { return c == '\n' || c == '\r'; }

// Finds the lines of a text as the G-code reader counts them: LF, CR and CR LF each end a line
// (old Mac files end theirs with a lone CR). One forward pass: the next LF and the next CR are
// each looked for with memchr once and kept, so that a file without CRs, or without LFs, is
// searched for them once, not on every line. A plain value over bytes it does not own.
class LineEnds {
public:
    LineEnds(const char* begin, const char* end) : end_(end), lineFeed_(begin), carriageReturn_(begin) {}

    struct Line {
        const char* end;  // just past the line's last byte: its line end, or the text's end
        const char* next; // where the next line begins; the text's end after the last line
        bool terminated;  // the line has a line end
    };

    // The line that begins at `at` (at or after the previous line's start).
    Line lineFrom(const char* at)
    {
        if (!lineFeedValid_ || lineFeed_ < at) {
            lineFeed_ = find(at, '\n');
            lineFeedValid_ = true;
        }
        if (!carriageReturnValid_ || carriageReturn_ < at) {
            carriageReturn_ = find(at, '\r');
            carriageReturnValid_ = true;
        }
        if (carriageReturn_ < lineFeed_) {
            const bool pair = carriageReturn_ + 1 == lineFeed_ && lineFeed_ < end_;
            return {carriageReturn_, pair ? lineFeed_ + 1 : carriageReturn_ + 1, true};
        }
        if (lineFeed_ < end_) {
            return {lineFeed_, lineFeed_ + 1, true};
        }
        return {end_, end_, false};
    }

private:
    const char* find(const char* from, char c) const
    {
        if (from >= end_) {
            return end_;
        }
        const void* found = std::memchr(from, c, std::size_t(end_ - from));
        return found ? static_cast<const char*>(found) : end_;
    }

    const char* end_;
    const char* lineFeed_; // the next LF at or after the last line asked for, or end_
    const char* carriageReturn_;
    bool lineFeedValid_ = false;
    bool carriageReturnValid_ = false;
};

// Just past the last line end (LF, CR or CR LF) in [begin, end), or begin without one. A CR that
// ends the bytes read so far may be the first half of a CR LF still to come: it counts only where
// the text ends.
inline const char* pastLastLineEnd(const char* begin, const char* end, bool textEnds)
{
    for (const char* p = end; p > begin; --p) {
        if (p[-1] == '\n' || (p[-1] == '\r' && (p != end || textEnds))) {
            return p;
        }
    }
    return begin;
}

} // namespace stratavue
