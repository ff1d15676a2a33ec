#pragma once

#include "GcodeCore/Duration.h"
#include "GcodeCore/Layer.h"
#include "GcodeCore/SegmentKind.h"

#include <map>
#include <span>
#include <stop_token>
#include <vector>

namespace stratavue::MotionKinematics {

// The printer's motion limits.
struct Limits {
    static constexpr double fallbackAcceleration = 2500.0; // mm/s²

    double acceleration = fallbackAcceleration; // mm/s²

    Limits() = default;
    // Keeps the acceleration when it is finite and above 1 mm/s², else takes the fallback.
    explicit Limits(double acceleration);

    bool operator==(const Limits&) const = default;
};

// Acceleration-limited time of a print: in total, per layer and per segment kind.
struct Schedule {
    Seconds total{0.0};
    std::map<SegmentKind, Seconds> byKind; // only kinds with at least one timed segment
    std::vector<Seconds> layerDurations;   // one per layer, in the order given
};

// Re-times the layers' moves with the acceleration limit; every layer starts and ends at
// rest. Layers are timed in parallel; the result does not depend on the thread count.
// Pure; any thread.
Schedule schedule(std::span<const Layer> layers, const Limits& limits = Limits{});
// The same, checking `stop` between blocks of layers; throws Cancelled once it is requested.
Schedule schedule(std::span<const Layer> layers, const Limits& limits, std::stop_token stop);

} // namespace stratavue::MotionKinematics
