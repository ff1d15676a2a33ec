#pragma once

#include "GcodeAnalysis/RiskDetector.h"

namespace stratavue {

// Outer walls printed faster than the outer-wall speed the file declares (with the rounding of
// its feed rates), or than the profile's maximumOuterWallSpeed where it declares none; the
// slicer's overhang walls faster than the bridge and overhang speeds it declares. Off in a
// degraded run.
class SpeedSpikeDetector final : public RiskDetector {
public:
    // What a wall is held to: the limit shown, and the speed above which it counts (the limit
    // with the rounding of a declared speed).
    struct Limit {
        double value = 0.0;
        double allowance = 0.0;
        bool operator==(const Limit&) const = default;
    };

    // Whether the line's centre runs over nothing in the base for longer than the line is wide.
    static bool overhangsItsBase(const Segment& segment, const LayerBitmap* base);
    // The limit of an outer-wall segment of the layer whose base is given.
    static Limit limitFor(const Segment& segment, const LayerBitmap* base, const AnalysisContext& context);

    RiskKind kind() const override { return RiskKind::speedSpike; }
    bool isEnabled(const AnalysisContext& context) const override
    {
        return !context.isDegraded && !context.hasNominalTimes;
    }
    std::vector<Risk> examine(const LayerExamination& examination, const AnalysisContext& context) const override;
};

} // namespace stratavue
