#pragma once

#include "GcodeAnalysis/RiskDetector.h"

namespace stratavue {

// Outer walls printed faster than maximumOuterWallSpeed; off in a degraded run.
class SpeedSpikeDetector final : public RiskDetector {
public:
    RiskKind kind() const override { return RiskKind::speedSpike; }
    bool isEnabled(const AnalysisContext& context) const override
    {
        return !context.isDegraded && !context.hasNominalTimes;
    }
    std::vector<Risk> examine(const LayerExamination& examination, const AnalysisContext& context) const override;
};

} // namespace stratavue
