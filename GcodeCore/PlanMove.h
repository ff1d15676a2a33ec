#pragma once

#include "GcodeCore/FirmwareLimits.h"
#include "GcodeCore/SegmentKind.h"

#include <glm/vec4.hpp>

namespace stratavue {

// One move of a firmware's planner queue: a segment, or a move of the extruder alone, held to the
// limits that stand when the firmware queues it. Speeds in mm/s, accelerations in mm/s².
struct PlanMove {
    float lengthMm = 0.0f;                  // of filament for an extruder-only move
    float cruiseMmPerS = 0.0f;              // the feed rate within the axes' limits
    float accelMmPerS2 = 0.0f;              // the move's acceleration within the axes' limits
    float smoothAccelMmPerS2 = 0.0f;        // Klipper's accel-to-decel; the acceleration elsewhere
    float maxEntryMmPerS = 0.0f;            // the junction speed with the move before
    float restMmPerS = 0.0f;                // the speed it may start at from rest, or end at before a stop
    float dwellSeconds = 0.0f;              // spent standing still before it
    float junctionDeviationMm = 0.0f;       // Klipper's, of the limits it was queued under
    glm::vec4 unit{0.0f};                   // X, Y, Z per mm of the move, E per mm of the move
    SegmentKind kind = SegmentKind::travel; // extruder-only moves and dwells count as travel
    bool kinematic = false;                 // false for an extruder-only move
    bool stopsBefore = false;               // a dwell or a wait empties the queue before it

    // Fills the speed and accelerations from the feed rate (mm/min) within `limits`; false when
    // the move takes no time. `extruding` picks the printing acceleration over the travel one.
    [[nodiscard]] bool limit(double feedrateMmPerMin, bool extruding, const FirmwareLimits& limits);
};

// How fast the machine may pass from `previous` to `next` by its firmware's corner model (mm/s).
[[nodiscard]] float junctionSpeed(const PlanMove& previous, const PlanMove& next, const FirmwareLimits& limits);

} // namespace stratavue
