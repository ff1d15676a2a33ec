#pragma once

#include "GcodeText/GcodeLineIndex.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace stratavue {

// The numbered lines around one line of a text: five before, the line and five after, fewer at
// the ends. A plain value; any thread.
struct GcodeExcerpt {
    struct Line {
        std::int64_t number = 0; // 1-based
        std::string text;        // as GcodeLineIndex::lineText gives it
        bool operator==(const Line&) const = default;
    };

    std::vector<Line> lines; // ascending
    std::int64_t target = 0; // the line asked for; 0 in the empty excerpt

    bool operator==(const GcodeExcerpt&) const = default;

    static GcodeExcerpt empty() { return {}; }
    // The excerpt around line of text, whose index is given; empty for a line below 1 or an empty text.
    static GcodeExcerpt around(std::int64_t line, std::span<const std::byte> text, const GcodeLineIndex& index);
};

} // namespace stratavue
