#include "GcodeAnalysis/LayerTimeDetector.h"

#include "GcodeAnalysis/DetectorGeometry.h"
#include "GcodeAnalysis/LayerFootprints.h"

#include <algorithm>

namespace stratavue {

BoundingBox LayerTimeDetector::objectBounds(std::span<const Segment> segments)
{
    // Supports, skirt and prime tower print in the layer's time too, but what cools too little to
    // hold its shape is the object: its own lines are where the layer is short.
    BoundingBox box = BoundingBox::empty();
    for (const auto& segment : segments) {
        if (paintsStructure(segment.kind)) {
            box.expand(segment.from);
            box.expand(segment.to);
        }
    }
    return box.isEmpty() ? extrusionBounds(segments) : box;
}

bool LayerTimeDetector::printedAtMinimumSpeed(std::span<const Segment> segments, const AnalysisContext& context)
{
    if (!context.declared.minPrintSpeed) {
        return false;
    }
    const double slowest = *context.declared.minPrintSpeed * (1.0 + AnalysisContext::declaredRounding);
    bool extrudes = false;
    for (const Segment& segment : segments) {
        if (segment.kind == SegmentKind::travel || !(segment.extrusion > 0.0f) || !(segment.feedrate > 0.0f)) {
            continue;
        }
        if (!(segment.feedrateMillimetersPerSecond() <= slowest)) {
            return false;
        }
        extrudes = true;
    }
    return extrudes;
}

std::vector<Risk> LayerTimeDetector::examine(const LayerExamination& examination, const AnalysisContext& context) const
{
    if (examination.isFirstLayer() || examination.structure.isEmpty()) {
        return {};
    }
    // The last turn of a spiral ends where its path ends, a part of a turn, and nothing is laid on it.
    if (context.isSpiralVase && examination.index == context.layerCount - 1) {
        return {};
    }
    const auto segments = examination.layer.segments.span();
    const double seconds = examination.duration.count();
    const double limit = context.minimumLayerTime();
    if (!(seconds > 0.0 && seconds < context.layerTimeAllowance())) {
        return {};
    }
    // A slicer slows a short layer down until it reaches its minimum layer time or its minimum
    // print speed: a layer it printed at that speed and still short is short by its own account.
    const bool atMinimumSpeed = context.declared.minLayerTime && printedAtMinimumSpeed(segments, context);
    // Critical below half of what the material needs to cool: a declared minimum above the
    // material's is the file's own margin, a warning when the layer misses it. A layer the slicer
    // could slow no more is a warning saying so, critical only below half the material's minimum.
    const double materialMinimum = context.profile.minimumLayerTime > 0.0 ? context.profile.minimumLayerTime : limit;
    const double critical = 0.5 * (atMinimumSpeed ? materialMinimum : std::min(limit, materialMinimum));
    Risk risk =
        layerRisk(RiskKind::shortLayerTime, seconds < critical ? Severity::critical : Severity::warning,
                  examination.index, objectBounds(segments), {}, firstExtrusionSourceLine(segments), seconds, limit);
    if (atMinimumSpeed) {
        risk.circumstance = RiskCircumstance::slowedToMinimumSpeed;
    }
    return {risk};
}

} // namespace stratavue
