#include "GcodeAnalysis/SpeedSpikeDetector.h"

#include "GcodeAnalysis/DetectorGeometry.h"

#include <algorithm>

namespace stratavue {

bool SpeedSpikeDetector::overhangsItsBase(const Segment& segment, const LayerBitmap* base)
{
    if (base == nullptr) {
        return false;
    }
    // A stretch of the line's centre over nothing longer than the line is wide: more than half of
    // the line hangs in the air there.
    return unsupportedRunLength(segment, *base, base->grid().resolution) > double(segment.lineWidth);
}

SpeedSpikeDetector::Limit SpeedSpikeDetector::limitFor(const Segment& segment, const LayerBitmap* base,
                                                       const AnalysisContext& context)
{
    const double profileLimit = context.profile.maximumOuterWallSpeed;
    const double wallLimit = context.outerWallSpeedLimit();
    // The slicer's overhang walls go at its bridge or overhang speed, which it declares apart.
    if (segment.isOverhangWall && context.declared.overhangWallSpeed) {
        const double declared = *context.declared.overhangWallSpeed;
        return {declared, declared * (1.0 + AnalysisContext::declaredRounding)};
    }
    // An overhang wall whose speed the file does not declare, and an outer wall over nothing in a
    // file that does not type it so, are printed at a speed other than the outer-wall speed the
    // file declares: held to the material's limit where it is the more lenient.
    const bool overhangs =
        context.declared.outerWallSpeed.has_value() && (segment.isOverhangWall || overhangsItsBase(segment, base));
    if (overhangs) {
        return {std::max(profileLimit, wallLimit), std::max(profileLimit, context.outerWallSpeedAllowance())};
    }
    return {wallLimit, context.outerWallSpeedAllowance()};
}

std::vector<Risk> SpeedSpikeDetector::examine(const LayerExamination& examination, const AnalysisContext& context) const
{
    const auto segments = examination.layer.segments.span();
    Risk risk = layerRisk(RiskKind::speedSpike, Severity::warning, examination.index, BoundingBox::empty(), {}, 0, 0.0,
                          context.outerWallSpeedLimit());
    bool found = false;
    double worstShare = 0.0; // the peak's speed over its own limit
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        if (segment.kind != SegmentKind::perimeterOuter) {
            continue;
        }
        const float speed = segment.feedrate / 60.0f;
        // Below every limit a wall can have: no need to look at what lies under it.
        if (!(double(speed) > context.outerWallSpeedAllowance()) && !segment.isOverhangWall) {
            continue;
        }
        const Limit limit = limitFor(segment, examination.base, context);
        if (!(double(speed) > limit.allowance)) {
            continue;
        }
        const double share = double(speed) / limit.value;
        if (!found || share > worstShare) {
            worstShare = share;
            risk.measure = double(speed);
            risk.threshold = limit.value;
        }
        found = true;
        includeSegment(risk, segment, examination.index, i);
    }
    if (!found) {
        return {};
    }
    risk.severity = risk.measure > 1.5 * risk.threshold ? Severity::critical : Severity::warning;
    return {risk};
}

} // namespace stratavue
