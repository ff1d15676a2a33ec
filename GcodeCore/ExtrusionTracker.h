#pragma once

#include <algorithm>
#include <cmath>

namespace stratavue {

// Splits extruder moves into deposited filament and retractions, so that filament
// pushed back after a retraction is not counted as deposited material.
struct ExtrusionTracker {
    struct Outcome {
        double deposited = 0.0;
        double retracted = 0.0;
        bool operator==(const Outcome&) const = default;
    };

    double outstandingRetraction = 0.0; // mm drawn back and not yet pushed out again
    double totalDeposited = 0.0;        // mm deposited over the whole print

    // Takes one E delta (mm); non-finite and zero deltas change nothing.
    Outcome consume(double delta)
    {
        if (!std::isfinite(delta) || delta == 0.0) {
            return {};
        }
        if (delta < 0.0) {
            outstandingRetraction += -delta;
            return {0.0, -delta};
        }
        const double repaid = std::min(outstandingRetraction, delta);
        outstandingRetraction -= repaid;
        totalDeposited += delta - repaid;
        return {delta - repaid, 0.0};
    }

    bool operator==(const ExtrusionTracker&) const = default;
};

} // namespace stratavue
