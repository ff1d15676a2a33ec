#pragma once

#include "GcodeAnalysis/RiskDetector.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace stratavue {

// Patches of a layer that reach beyond the (hole-filled) base below, judged as slicers judge
// overhangs: by the share of the line width that has nothing under it (measure and threshold in
// per cent), against the share that a wall leaning by the profile's maximumOverhangAngle leaves
// unsupported at the layer's own thickness. A warning when the share is above that. Critical
// where lines other than walls cover a patch two line widths and more into the air, or where the
// overhang has hung, layer after layer, so far out that it is a cantilever of half the profile's
// bridge length (see cantileverBase). Extrusions that span a gap anchored at both ends, and
// patches held on two sides within the bridge length, are bridges: the bridge detector's to judge.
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
    // Whether a patch reaching that far (mm) past the layer below hangs beyond the limit: farther
    // than a wall leaning by maximumAngle steps out in a layer that thick. A layer as thick as
    // that step is a line wide (a slicer's thick bridge layer) has no share left to exceed, yet a
    // patch reaching farther still hangs beyond it.
    static bool hangsBeyondLimit(double reach, double maximumAngle, double layerThickness, float lineWidth);

    // Whether an extruding segment of the layer's structure spans a gap anchored at both ends:
    // both end points lie on the supported cells (the filled base grown by the support margin,
    // edges included) and its longest stretch off them is longer than zero and at most
    // maximumLength (mm).
    static bool spansAnchoredGap(const Segment& segment, const LayerBitmap& supported, double maximumLength);

    // The filled base with every extrusion that spans a gap anchored at both ends painted on it,
    // in passes (a stroke laid between strokes that span the gap is held by them), and the
    // indices of those extrusions. A typed bridge spans any length; another extrusion at most
    // maximumLength (mm; infinite: any).
    struct Bridged {
        LayerBitmap base;
        std::vector<std::int32_t> spans;
    };
    static Bridged bridgedBase(std::span<const Segment> segments, const LayerBitmap& filledBase, int margin,
                               double maximumLength);

    // The beads of the stretches of the layer's path that step partly off what holds them and
    // come back fully onto it at both ends, within maximumLength (mm) along the path, never
    // hanging their whole width on the way: such a stretch is held at both ends by its own line,
    // a bridge of that span, and sags no more than one (a path that zigzags across the line
    // below, stepping out between the places where it crosses it). A bead is fully on where its
    // centre and both its edges, pulled in by one cell of the raster's rounding, lie on `held`.
    static LayerBitmap heldStretches(std::span<const Segment> segments, const LayerBitmap& held, double maximumLength);

    // The support margin of a layer's line width: half of it in cells, at least one.
    static int supportMargin(float lineWidth, float resolution);

    // Which segments are walls: the typed perimeters and, where the file types none, the strokes
    // of a closed loop (slicers lay walls as closed loops round the outline; infill, gap fill and
    // a purge line are open strokes).
    static std::vector<bool> wallStrokes(std::span<const Segment> segments);

    // How far (mm) the layer stands over the object's layer below: the step down to the nearest
    // earlier layer that prints part of the object, so that support layers printed between the
    // object's layers are not taken for its layer height; the fallback when there is none.
    static double objectLayerThickness(const LayerExamination& examination, double fallback);

    // What a wall that hangs layer after layer is measured against (the reasoning is beside the
    // code): the supporting footprint, holes filled, as many layers down as lines of the layer's
    // width make half the bridge length; none where the print does not reach that far down.
    static std::optional<LayerBitmap> cantileverBase(const LayerExamination& examination, double thickness,
                                                     float lineWidth, double bridgeLength);
};

} // namespace stratavue
