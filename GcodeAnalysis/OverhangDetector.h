#pragma once

#include "GcodeAnalysis/RiskDetector.h"

namespace stratavue {

// Patches of a layer that reach beyond the (hole-filled) base below, judged as slicers judge
// overhangs: by the share of the line width that has nothing under it (measure and threshold in
// per cent), against the share that a wall leaning by the profile's maximumOverhangAngle leaves
// unsupported at the layer's own thickness. A warning when the share is above that; critical only
// where lines other than walls hang free, two line widths and more into the air (walls over the
// air are what slicers type and print as overhang walls). Segments that span a gap
// anchored at both ends count as support: they are the bridge detector's to judge.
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

    // The share (0 … 1) of the line width without support under the outermost line of a region
    // reaching depth cells beyond the base.
    static double unsupportedShare(int depth, float resolution, float lineWidth);
    // The share of a line that a wall leaning by maximumAngle (degrees) leaves unsupported at
    // that layer thickness (mm), at most 1.
    static double shareLimit(double maximumAngle, double layerThickness, float lineWidth);

    // Whether an extruding segment of the layer's structure spans a gap anchored at both ends:
    // both end points lie on the supported cells (the filled base grown by the support margin,
    // edges included) and its longest stretch off them is longer than zero and at most
    // maximumLength (mm).
    static bool spansAnchoredGap(const Segment& segment, const LayerBitmap& supported, double maximumLength);
};

} // namespace stratavue
