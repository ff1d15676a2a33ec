/*
 * Collects the numbered lines around a target by walking the text from the nearest earlier
 * checkpoint of its index.
 */
#include "GcodeText/GcodeExcerpt.h"

#include "GcodeText/GcodeLineWalk.h"

#include <algorithm>

namespace stratavue {

GcodeExcerpt GcodeExcerpt::around(std::int64_t line, std::span<const std::byte> text, const GcodeLineIndex& index)
{
    if (line < 1 || text.empty())
        return empty();
    const std::int64_t first = std::max<std::int64_t>(1, line - 5);
    const std::int64_t last = line + 5;
    GcodeExcerpt excerpt;
    excerpt.target = line;
    walkLines(text, index.start(first), [&](std::int64_t number, std::span<const std::byte> bytes) {
        if (number > last)
            return false;
        // The walk starts at a checkpoint, often well before the first wanted line.
        if (number >= first)
            excerpt.lines.push_back(Line{number, GcodeLineIndex::lineText(bytes)});
        return true;
    });
    return excerpt;
}

} // namespace stratavue
