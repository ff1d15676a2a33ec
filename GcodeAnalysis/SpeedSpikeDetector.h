#pragma once

#include "GcodeAnalysis/RiskDetector.h"

namespace stratavue {

// Outer walls printed faster than the outer-wall speed the file declares (with the rounding of
// its feed rates), or than the profile's maximumOuterWallSpeed where it declares none; off in a
// degraded run.
class SpeedSpikeDetector final : public RiskDetector {
public:
    // Whether the line's centre runs over nothing in the base for longer than the line is wide.
    static bool overhangsItsBase(const Segment& segment, const LayerBitmap* base);

    RiskKind kind() const override { return RiskKind::speedSpike; }
    bool isEnabled(const AnalysisContext& context) const override
    {
        return !context.isDegraded && !context.hasNominalTimes;
    }
    std::vector<Risk> examine(const LayerExamination& examination, const AnalysisContext& context) const override;
};

} // namespace stratavue
