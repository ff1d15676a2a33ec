#pragma once

#include "GcodeAnalysis/RiskDetector.h"

namespace stratavue {

// Extruding moves that ask the hot end for more than maximumVolumetricFlow; off when that limit is not positive.
class FlowDetector final : public RiskDetector {
public:
    RiskKind kind() const override { return RiskKind::flowSpike; }
    bool isEnabled(const AnalysisContext& context) const override { return !context.hasNominalTimes; }
    std::vector<Risk> examine(const LayerExamination& examination, const AnalysisContext& context) const override;
};

} // namespace stratavue
