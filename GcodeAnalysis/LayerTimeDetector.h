#pragma once

#include "GcodeAnalysis/RiskDetector.h"

#include <span>

namespace stratavue {

// Layers printed in less than the declared minimum layer time or the profile's minimumLayerTime,
// too fast to cool (never a layer that stands on the bed, nor a spiral's last part of a turn).
// Layers the slicer slowed to its declared minimum print speed say so.
class LayerTimeDetector final : public RiskDetector {
public:
    // Whether every extrusion of the layer runs at most at the declared minimum print speed (with
    // the rounding of its feed rates); false when none is declared or nothing is extruded.
    static bool printedAtMinimumSpeed(std::span<const Segment> segments, const AnalysisContext& context);
    // The box of the layer's object lines, without its supports, skirt and prime tower; that of
    // every extrusion where it prints none of the object.
    static BoundingBox objectBounds(std::span<const Segment> segments);

    RiskKind kind() const override { return RiskKind::shortLayerTime; }
    bool isEnabled(const AnalysisContext& context) const override { return !context.hasNominalTimes; }
    std::vector<Risk> examine(const LayerExamination& examination, const AnalysisContext& context) const override;
};

} // namespace stratavue
