#pragma once

#include "GcodeAnalysis/RiskDetector.h"

namespace stratavue {

// Patches of a layer that reach beyond the (hole-filled) layer below, judged by the overhang
// angle their reach implies against the profile's maximumOverhangAngle.
class OverhangDetector final : public RiskDetector {
public:
    RiskKind kind() const override { return RiskKind::overhang; }
    bool isEnabled(const AnalysisContext&) const override { return true; }
    std::vector<Risk> examine(const LayerExamination& examination, const AnalysisContext& context) const override;

    // How far a component of the overhang region reaches: the smallest k ≥ 1 such that every
    // region cell in its rectangle lies within k cells (Chebyshev) of the filled base, or
    // ringCount + 1 when none up to ringCount does. Bounded memory: a rolling window of
    // capped row distances, never a stack of dilated bitmaps.
    static int depth(const LayerBitmap& region, const LayerBitmap& filledBase,
                     const LayerBitmap::Component& component, int ringCount);
};

} // namespace stratavue
