#pragma once

#include "GcodeCore/HashCombine.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace stratavue {

// One segment of a print: a layer index and a segment index within that layer.
struct SegmentRef {
    std::int32_t layer = 0;
    std::int32_t index = 0;

    SegmentRef() = default;
    // Each index is clamped separately into the signed 32-bit range.
    SegmentRef(std::int64_t layerIndex, std::int64_t segmentIndex)
        : layer(clamp32(layerIndex)), index(clamp32(segmentIndex))
    {}

    bool operator==(const SegmentRef&) const = default;

private:
    static std::int32_t clamp32(std::int64_t value)
    {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()));
    }
};

} // namespace stratavue

template <>
struct std::hash<stratavue::SegmentRef> {
    std::size_t operator()(const stratavue::SegmentRef& ref) const noexcept
    {
        std::size_t seed = 0;
        stratavue::hashCombine(seed, ref.layer);
        stratavue::hashCombine(seed, ref.index);
        return seed;
    }
};
