#pragma once

#include "GcodeCore/Duration.h"

#include <QString>

#include <cstddef>
#include <functional>

namespace stratavue {

// How fast a replay runs: n times faster than the print, or the whole print in a set time.
struct PlaybackSpeed {
    enum class Kind { multiplier, target };

    Kind kind = Kind::multiplier;
    int multiplier = 8;  // only for Kind::multiplier, else 0
    Seconds target{0.0}; // only for Kind::target, else zero

    bool operator==(const PlaybackSpeed&) const = default;

    static PlaybackSpeed times(int factor) { return PlaybackSpeed{Kind::multiplier, factor, Seconds{0.0}}; }
    static PlaybackSpeed lasting(Seconds duration) { return PlaybackSpeed{Kind::target, 0, duration}; }

    // "x8" for eight times, "t90" for a 90-second target (sub-second part dropped).
    QString id() const;
};

} // namespace stratavue

template <>
struct std::hash<stratavue::PlaybackSpeed> {
    std::size_t operator()(const stratavue::PlaybackSpeed& speed) const noexcept;
};
