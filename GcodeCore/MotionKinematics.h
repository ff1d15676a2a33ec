#pragma once

#include "GcodeCore/Duration.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeCore/SegmentKind.h"

#include <map>
#include <stop_token>
#include <vector>

namespace stratavue::MotionKinematics {

// The printer's motion limits as the application knows them.
struct Limits {
    static constexpr double fallbackAcceleration = 2500.0; // mm/s²

    double acceleration = fallbackAcceleration; // mm/s²

    Limits() = default;
    // Keeps the acceleration when it is finite and above 1 mm/s², else takes the fallback.
    explicit Limits(double acceleration);

    bool operator==(const Limits&) const = default;
};

// Time of a print as its firmware would plan it: in total, per layer and per segment kind.
struct Schedule {
    Seconds total{0.0};
    std::map<SegmentKind, Seconds>
        byKind; // only kinds with time; extruder-only moves, dwells and tool changes count as travel
    std::vector<Seconds> layerDurations; // one per layer, in the order given
};

// Plans the job's moves as its firmware plans them, with an ideal look-ahead: one queue through the
// whole print, across layers, with forward and backward passes, corners by the firmware's own model
// (Marlin's jerk or junction deviation, RepRapFirmware's jerk, Klipper's square-corner velocity and
// minimum cruise ratio), per-axis limits on speed and acceleration, extruder-only moves and dwells in
// their place, filament changes for the time the slicer declares them; heating waits take no time
// here. The limits are
// those the file sets where it sets them, else those its slicer declares, else `printer`'s
// acceleration, else the firmware's usual defaults. Layers are planned in parallel; the result does
// not depend on the thread count. Pure; any thread. Throws Cancelled once `stop` is requested.
[[nodiscard]] Schedule schedule(const PrintJob& job, const Limits& printer = Limits{}, std::stop_token stop = {});

} // namespace stratavue::MotionKinematics
