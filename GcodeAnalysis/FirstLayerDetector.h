#pragma once

#include "GcodeAnalysis/RiskDetector.h"

namespace stratavue {

// Small parts of a first layer (below minimumIslandArea) that no brim holds: layer 0 and every
// other layer that stands on the bed. Lines closer than a line width to each other are one part
// (the skin between debossed letters, gap fill beside a hole, melt into the rest), and what lies
// inside a part's outline belongs to it. Only brim strokes printed into a part's outline hold it.
class FirstLayerDetector final : public RiskDetector {
public:
    // The structure with every gap up to a line width closed (a morphological closing).
    static LayerBitmap closedGaps(const LayerBitmap& structure, float lineWidth);
    // Whether the skirt's strokes, brim lines, are printed into the part (its cells): they cover
    // at least half its cells one cell inside its outline. A brim laid against its edge only
    // touches it.
    static bool heldByBrim(const LayerBitmap& part, const LayerBitmap& skirt);

    RiskKind kind() const override { return RiskKind::bedAdhesion; }
    bool isEnabled(const AnalysisContext&) const override { return true; }
    std::vector<Risk> examine(const LayerExamination& examination, const AnalysisContext& context) const override;
};

} // namespace stratavue
