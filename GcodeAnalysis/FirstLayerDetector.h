#pragma once

#include "GcodeAnalysis/RiskDetector.h"

namespace stratavue {

// Small parts of a first layer (below minimumIslandArea) that no brim holds: layer 0 and every
// other layer that stands on the bed. Lines closer than a line width to each other are one part
// (the skin between debossed letters, gap fill beside a hole, melt into the rest), and what lies
// inside a part's outline belongs to it. Only skirt strokes that surround a part are its brim.
class FirstLayerDetector final : public RiskDetector {
public:
    // The structure with every gap up to a line width closed (a morphological closing).
    static LayerBitmap closedGaps(const LayerBitmap& structure, float lineWidth);

    RiskKind kind() const override { return RiskKind::bedAdhesion; }
    bool isEnabled(const AnalysisContext&) const override { return true; }
    std::vector<Risk> examine(const LayerExamination& examination, const AnalysisContext& context) const override;
};

} // namespace stratavue
