#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace stratavue {

// What a move does. The order of the cases is the order of every legend, filter and statistic.
enum class SegmentKind : std::uint8_t {
    travel,
    perimeterOuter,
    perimeterInner,
    infill,
    bridge,
    support,
    skirt,
    primeTower,
    unknown,
};

inline constexpr std::array<SegmentKind, 9> allSegmentKinds{
    SegmentKind::travel, SegmentKind::perimeterOuter, SegmentKind::perimeterInner,
    SegmentKind::infill, SegmentKind::bridge,         SegmentKind::support,
    SegmentKind::skirt,  SegmentKind::primeTower,     SegmentKind::unknown,
};

inline constexpr std::size_t segmentKindCount = allSegmentKinds.size();

std::string_view toString(SegmentKind kind);
std::optional<SegmentKind> segmentKindFromString(std::string_view text);

// Every kind but travel deposits material (unknown counts as extrusion).
constexpr bool isExtrusion(SegmentKind kind) { return kind != SegmentKind::travel; }
constexpr bool isPerimeter(SegmentKind kind)
{
    return kind == SegmentKind::perimeterOuter || kind == SegmentKind::perimeterInner;
}

} // namespace stratavue
