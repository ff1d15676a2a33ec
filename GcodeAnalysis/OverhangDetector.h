#pragma once

#include "GcodeAnalysis/RiskDetector.h"

namespace stratavue {

// Patches of a layer that reach beyond the (hole-filled) base below, judged by the overhang
// angle their reach implies against the profile's maximumOverhangAngle. Segments that span a
// gap anchored at both ends count as support: they are the bridge detector's to judge.
class OverhangDetector final : public RiskDetector {
public:
    RiskKind kind() const override { return RiskKind::overhang; }
    bool isEnabled(const AnalysisContext&) const override { return true; }
    std::vector<Risk> examine(const LayerExamination& examination, const AnalysisContext& context) const override;

    // How far a component of the overhang region reaches: the smallest k ≥ 1 such that every
    // region cell in its rectangle lies within k cells (Chebyshev) of the filled base, or
    // ringCount + 1 when none up to ringCount does. Bounded memory: a rolling window of
    // capped row distances, never a stack of dilated bitmaps.
    static int depth(const LayerBitmap& region, const LayerBitmap& filledBase, const LayerBitmap::Component& component,
                     int ringCount);

    // Whether an extruding segment of the layer's structure spans a gap anchored at both ends:
    // both end points lie on the supported cells (the filled base grown by the support margin,
    // edges included) and its longest stretch off them is longer than zero and at most
    // maximumLength (mm).
    static bool spansAnchoredGap(const Segment& segment, const LayerBitmap& supported, double maximumLength);
};

} // namespace stratavue
