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

std::vector<Risk> SpeedSpikeDetector::examine(const LayerExamination& examination, const AnalysisContext& context) const
{
    const double profileLimit = context.profile.maximumOuterWallSpeed;
    const bool declared = context.declared.outerWallSpeed.has_value();
    const auto segments = examination.layer.segments.span();
    Risk risk = layerRisk(RiskKind::speedSpike, Severity::warning, examination.index, BoundingBox::empty(), {}, 0, 0.0,
                          context.outerWallSpeedLimit());
    bool found = false;
    float peak = 0.0f;
    bool peakOnOverhang = false;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        if (segment.kind != SegmentKind::perimeterOuter) {
            continue;
        }
        const float speed = segment.feedrate / 60.0f;
        if (!(double(speed) > context.outerWallSpeedAllowance())) {
            continue;
        }
        // The outer walls a slicer prints over nothing it types as overhangs and prints at its
        // overhang or bridge speed, not at the outer-wall speed it declares: those are held to
        // the material's limit where it is the more lenient.
        const bool onOverhang = declared && overhangsItsBase(segment, examination.base);
        if (onOverhang && !(double(speed) > std::max(profileLimit, context.outerWallSpeedAllowance()))) {
            continue;
        }
        if (!found || speed > peak) {
            peak = speed;
            peakOnOverhang = onOverhang;
        }
        found = true;
        includeSegment(risk, segment, examination.index, i);
    }
    if (!found) {
        return {};
    }
    const double limit =
        peakOnOverhang ? std::max(profileLimit, context.outerWallSpeedLimit()) : context.outerWallSpeedLimit();
    risk.measure = double(peak);
    risk.threshold = limit;
    risk.severity = risk.measure > 1.5 * limit ? Severity::critical : Severity::warning;
    return {risk};
}

} // namespace stratavue
