/*
 * Holds the drawing options as bits of one integer and answers whether a segment kind is drawn. A
 * kind is first mapped to its option bit by mask, then includes tests that bit; the remaining
 * methods are plain set operations on the bits. Everything is constexpr, so filters can be built
 * and tested at compile time.
 */
#pragma once

#include "GcodeCore/SegmentKind.h"

#include <cstdint>
#include <initializer_list>

namespace stratavue {

// Which kinds of segment are drawn, and whether the build plate is shown: a set of option bits.
struct SegmentFilter {
    // Bits without a named option are kept as given and count in equality, isEmpty and isSubset.
    std::int64_t rawValue = 0;

    static constexpr std::int64_t perimeters = 1; // outer and inner perimeters and unknown segments
    static constexpr std::int64_t infill = 2;     // infill and bridges
    static constexpr std::int64_t supports = 4;
    static constexpr std::int64_t skirt = 8;
    static constexpr std::int64_t travels = 16;
    static constexpr std::int64_t plate = 32; // the build plate and its grid; no segment kind
    static constexpr std::int64_t primeTower = 64;

    constexpr SegmentFilter() = default;
    constexpr explicit SegmentFilter(std::int64_t raw) : rawValue(raw) {}
    // Options are or-ed together, so repeats do no harm: {perimeters, supports, supports} gives 1
    // | 4 = 5.
    constexpr SegmentFilter(std::initializer_list<std::int64_t> options)
    {
        for (std::int64_t option : options) {
            rawValue |= option;
        }
    }

    bool operator==(const SegmentFilter&) const = default;

    // Every option but travels.
    static constexpr SegmentFilter defaultFilter() { return SegmentFilter(111); }

    // The option bit against which a kind is tested.
    static constexpr std::int64_t mask(SegmentKind kind)
    {
        switch (kind) {
        case SegmentKind::travel:
            return travels;
        case SegmentKind::perimeterOuter:
        case SegmentKind::perimeterInner:
        case SegmentKind::unknown:
            return perimeters;
        case SegmentKind::infill:
        case SegmentKind::bridge:
            return infill;
        case SegmentKind::support:
            return supports;
        case SegmentKind::skirt:
            return skirt;
        case SegmentKind::primeTower:
            return primeTower;
        }
        // A value outside the enumeration is treated like an unknown segment and drawn with the
        // perimeters.
        return perimeters;
    }

    // No kind maps to the plate bit, so the plate has to be asked for with contains(plate). The
    // default filter drops travels because 111 & 16 is 0.
    constexpr bool includes(SegmentKind kind) const { return (rawValue & mask(kind)) != 0; }
    // Needs all the given bits, not just one: 111 contains 3, but not 17, since 111 & 17 is only
    // 1. Zero options are contained in every filter.
    constexpr bool contains(std::int64_t options) const { return (rawValue & options) == options; }
    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr void insert(std::int64_t options) { rawValue |= options; }
    constexpr void remove(std::int64_t options) { rawValue &= ~options; }
    // An empty filter is a subset of every filter, and also disjoint from every filter.
    constexpr bool isSubset(SegmentFilter other) const { return (rawValue & ~other.rawValue) == 0; }
    constexpr bool isDisjoint(SegmentFilter other) const { return (rawValue & other.rawValue) == 0; }

    friend constexpr SegmentFilter operator|(SegmentFilter a, SegmentFilter b)
    {
        return SegmentFilter(a.rawValue | b.rawValue);
    }
    friend constexpr SegmentFilter operator&(SegmentFilter a, SegmentFilter b)
    {
        return SegmentFilter(a.rawValue & b.rawValue);
    }
    friend constexpr SegmentFilter operator^(SegmentFilter a, SegmentFilter b)
    {
        return SegmentFilter(a.rawValue ^ b.rawValue);
    }
    // Set difference, not subtraction of numbers: taking 16 from 111 leaves 111, because that bit
    // is not set, while taking 32 leaves 79.
    friend constexpr SegmentFilter operator-(SegmentFilter a, SegmentFilter b)
    {
        return SegmentFilter(a.rawValue & ~b.rawValue);
    }
};

} // namespace stratavue
