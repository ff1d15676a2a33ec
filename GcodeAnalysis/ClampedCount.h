#pragma once

#include <cmath>
#include <cstdint>

namespace stratavue {

// A count from a floating-point value: the fallback when it is not finite, 0 when it is
// not positive, otherwise the value capped at upTo and truncated. Never overflows.
inline std::int64_t clampedCount(double value, std::int64_t upTo, std::int64_t fallback)
{
    if (!std::isfinite(value)) {
        return fallback;
    }
    if (value <= 0.0) {
        return 0;
    }
    if (value >= static_cast<double>(upTo)) {
        return upTo;
    }
    return static_cast<std::int64_t>(value);
}

// Rounds to the nearest integer, halves away from zero (as std::round does).
inline double roundedHalfAway(double value) { return std::round(value); }

} // namespace stratavue
