#pragma once

#include "GcodeCore/LineEnds.h"
#include "GcodeText/GcodeLineIndex.h"

#include <cstdint>
#include <cstring>
#include <span>

namespace stratavue {

// Calls visit(number, bytes) for each line from start on, its line end (LF, CR or CR LF)
// excluded, the empty remainder after a final line end included, until visit returns false or
// the text ends. A start beyond the end of the text visits nothing.
template <class Visit>
void walkLines(std::span<const std::byte> text, GcodeLineIndex::Start start, Visit&& visit)
{
    const auto size = std::int64_t(text.size());
    const auto* const begin = reinterpret_cast<const char*>(text.data());
    LineEnds lineEnds(begin, begin + size);
    std::int64_t at = start.offset;
    std::int64_t number = start.line;
    while (at <= size) {
        const LineEnds::Line line = lineEnds.lineFrom(begin + at);
        const auto length = std::size_t(line.end - (begin + at));
        if (!visit(number, std::span<const std::byte>(text.data() + at, length)))
            return;
        if (!line.terminated)
            return;
        at = std::int64_t(line.next - begin);
        ++number;
    }
}

} // namespace stratavue
