#pragma once

#include <cstdint>

namespace stratavue {

// What takes the machine's time without leaving a segment: a move of the extruder alone (a
// retraction, an unretraction, a purge) or a dwell; and the filament a segment draws back as it
// moves (a wipe), which its firmware's corners count. Placed in the print by the number of segments
// emitted before it, which stays the same however the reader groups the segments into layers.
struct MotionEvent {
    enum class Kind : std::uint8_t { extruderMove, dwell, wipe };

    std::int64_t ordinal = 0; // segments emitted before it; a wipe's is its segment's own
    double amount = 0.0;      // extruderMove and wipe: mm of filament, negative when drawn back; dwell: seconds
    float feedrate = 0.0f;    // extruderMove: mm/min, 0 or less when the file set none
    float deposited = 0.0f;   // extruderMove: mm of filament laid down beyond what refills a retraction
    Kind kind = Kind::extruderMove;

    bool operator==(const MotionEvent&) const = default;
};

} // namespace stratavue
