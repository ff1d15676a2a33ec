#pragma once

#include "GcodeAnalysis/RiskDetector.h"

namespace stratavue {

// An outer wall whose start jumps more than 2 mm from the layer below, or stays within 0.5 mm on a wall segment longer
// than 20 mm; off in a degraded run.
class SeamDetector final : public RiskDetector {
public:
    RiskKind kind() const override { return RiskKind::seam; }
    bool isEnabled(const AnalysisContext& context) const override { return !context.isDegraded; }
    std::vector<Risk> examine(const LayerExamination& examination, const AnalysisContext& context) const override;
};

} // namespace stratavue
