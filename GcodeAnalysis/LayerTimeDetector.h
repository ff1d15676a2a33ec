#pragma once

#include "GcodeAnalysis/RiskDetector.h"

namespace stratavue {

// Layers printed in less than the profile's minimumLayerTime, too fast to cool (never a layer
// that stands on the bed).
class LayerTimeDetector final : public RiskDetector {
public:
    RiskKind kind() const override { return RiskKind::shortLayerTime; }
    bool isEnabled(const AnalysisContext& context) const override { return !context.hasNominalTimes; }
    std::vector<Risk> examine(const LayerExamination& examination, const AnalysisContext& context) const override;
};

} // namespace stratavue
