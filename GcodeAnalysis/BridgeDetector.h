#pragma once

#include "GcodeAnalysis/RiskDetector.h"

namespace stratavue {

// Bridge moves whose longest stretch over nothing (nothing of the base below the layer) exceeds
// maximumBridgeLength, and other extrusions anchored at both ends across such a gap: a bridge
// whatever the slicer typed.
// Off in a degraded run (no typed extrusion).
class BridgeDetector final : public RiskDetector {
public:
    RiskKind kind() const override { return RiskKind::bridge; }
    bool isEnabled(const AnalysisContext& context) const override { return !context.isDegraded; }
    std::vector<Risk> examine(const LayerExamination& examination, const AnalysisContext& context) const override;
};

} // namespace stratavue
