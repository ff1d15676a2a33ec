#pragma once

#include "GcodeAnalysis/RiskDetector.h"

namespace stratavue {

// Small parts of a first layer (below minimumIslandArea) that the brim does not reach: layer 0
// and every other layer that stands on the bed.
class FirstLayerDetector final : public RiskDetector {
public:
    RiskKind kind() const override { return RiskKind::bedAdhesion; }
    bool isEnabled(const AnalysisContext&) const override { return true; }
    std::vector<Risk> examine(const LayerExamination& examination, const AnalysisContext& context) const override;
};

} // namespace stratavue
