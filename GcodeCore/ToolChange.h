#pragma once

#include <cstdint>

namespace stratavue {

// A change of filament the machine makes on a tool command, beyond the moves the file writes for
// it: the old filament's unloading and the new one's loading, for the time the slicer declares.
// Placed in the print by the number of segments emitted before it, as the motion events are.
struct ToolChange {
    std::int64_t ordinal = 0; // segments emitted before it
    double seconds = 0.0;     // the declared time of the change
    std::uint16_t from = 0;   // tools
    std::uint16_t to = 0;

    bool operator==(const ToolChange&) const = default;
};

} // namespace stratavue
