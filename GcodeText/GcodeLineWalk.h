#pragma once

#include "GcodeText/GcodeLineIndex.h"

#include <cstdint>
#include <cstring>
#include <span>

namespace stratavue {

// Calls visit(number, bytes) for each line from start on, its LF excluded, the empty remainder
// after a final LF included, until visit returns false or the text ends. A start beyond the
// end of the text visits nothing.
template <class Visit>
void walkLines(std::span<const std::byte> text, GcodeLineIndex::Start start, Visit&& visit)
{
    const auto size = std::int64_t(text.size());
    std::int64_t at = start.offset;
    std::int64_t number = start.line;
    while (at <= size) {
        const auto* from = text.data() + at;
        const auto* feed = static_cast<const std::byte*>(std::memchr(from, '\n', std::size_t(size - at)));
        const std::int64_t length = feed ? std::int64_t(feed - from) : size - at;
        if (!visit(number, std::span<const std::byte>(from, std::size_t(length))))
            return;
        at += length + 1;
        ++number;
    }
}

} // namespace stratavue
