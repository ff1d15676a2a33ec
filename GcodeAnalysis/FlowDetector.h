#pragma once

#include "GcodeAnalysis/RiskDetector.h"

namespace stratavue {

// Extruding moves that ask the hot end for more than the file's declared maximum volumetric speed,
// or the profile's maximumVolumetricFlow where it declares none; off when that limit is not
// positive. The flow is read from the move's own extrusion. Skirt, prime tower and, in a typed
// file, the untyped start code before its first typed extrusion are left out.
class FlowDetector final : public RiskDetector {
public:
    // mm³/s a move deposits: its filament length × the filament's cross-section × its speed ÷ its
    // length; 0 for a move that deposits nothing, has no speed or is too short to tell.
    static double volumetricFlow(const Segment& segment, double filamentCrossSection);

    RiskKind kind() const override { return RiskKind::flowSpike; }
    bool isEnabled(const AnalysisContext& context) const override { return !context.hasNominalTimes; }
    std::vector<Risk> examine(const LayerExamination& examination, const AnalysisContext& context) const override;
};

} // namespace stratavue
