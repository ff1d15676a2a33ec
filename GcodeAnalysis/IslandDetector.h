#pragma once

#include "GcodeAnalysis/RiskDetector.h"

namespace stratavue {

// Small parts of a layer (below minimumIslandArea) that rest on nothing of the base below it.
class IslandDetector final : public RiskDetector {
public:
    RiskKind kind() const override { return RiskKind::island; }
    bool isEnabled(const AnalysisContext&) const override { return true; }
    std::vector<Risk> examine(const LayerExamination& examination, const AnalysisContext& context) const override;
};

} // namespace stratavue
