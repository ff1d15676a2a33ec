#include "GcodeAnalysis/SpeedSpikeDetector.h"

#include "GcodeAnalysis/DetectorGeometry.h"

namespace stratavue {

std::vector<Risk> SpeedSpikeDetector::examine(const LayerExamination& examination, const AnalysisContext& context) const
{
    const double limit = context.profile.maximumOuterWallSpeed;
    const auto segments = examination.layer.segments.span();
    Risk risk =
        layerRisk(RiskKind::speedSpike, Severity::warning, examination.index, BoundingBox::empty(), {}, 0, 0.0, limit);
    bool found = false;
    float peak = 0.0f;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        if (segment.kind != SegmentKind::perimeterOuter) {
            continue;
        }
        const float speed = segment.feedrate / 60.0f;
        if (!(double(speed) > limit)) {
            continue;
        }
        peak = found ? std::max(peak, speed) : speed;
        found = true;
        includeSegment(risk, segment, examination.index, i);
    }
    if (!found) {
        return {};
    }
    risk.measure = double(peak);
    risk.severity = risk.measure > 1.5 * limit ? Severity::critical : Severity::warning;
    return {risk};
}

} // namespace stratavue
