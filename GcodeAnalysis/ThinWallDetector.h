#pragma once

#include "GcodeAnalysis/RiskDetector.h"

namespace stratavue {

// Long features (5 mm or more) whose mean width (area over length, the length along the
// feature's box diagonal) is below two line widths.
class ThinWallDetector final : public RiskDetector {
public:
    RiskKind kind() const override { return RiskKind::thinWall; }
    bool isEnabled(const AnalysisContext&) const override { return true; }
    std::vector<Risk> examine(const LayerExamination& examination, const AnalysisContext& context) const override;
};

} // namespace stratavue
