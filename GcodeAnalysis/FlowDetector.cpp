#include "GcodeAnalysis/FlowDetector.h"

#include "GcodeAnalysis/DetectorGeometry.h"

#include <cmath>

namespace stratavue {

std::vector<Risk> FlowDetector::examine(const LayerExamination& examination, const AnalysisContext& context) const
{
    const double limit = context.profile.maximumVolumetricFlow;
    if (!(limit > 0.0)) {
        return {};
    }
    double thickness = context.layerHeight;
    if (examination.previousLayer != nullptr) {
        const double step = examination.layer.z - examination.previousLayer->z;
        if (std::isfinite(step) && step > 0.005 && step < 2.0) {
            thickness = step;
        }
    }
    const auto segments = examination.layer.segments.span();
    Risk risk =
        layerRisk(RiskKind::flowSpike, Severity::warning, examination.index, BoundingBox::empty(), {}, 0, 0.0, limit);
    bool found = false;
    double peak = 0.0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        if (segment.kind == SegmentKind::travel || segment.kind == SegmentKind::skirt ||
            segment.kind == SegmentKind::primeTower || !(segment.extrusion > 0.0f)) {
            continue;
        }
        const float speed = segment.feedrate / 60.0f;
        if (!(speed > 0.0f && std::isfinite(speed))) {
            continue;
        }
        const double flow = thickness * double(segment.lineWidth) * double(speed);
        if (!(flow > limit)) {
            continue;
        }
        peak = found ? std::max(peak, flow) : flow;
        found = true;
        includeSegment(risk, segment, examination.index, i);
    }
    if (!found) {
        return {};
    }
    risk.measure = peak;
    risk.severity = peak > 1.5 * limit ? Severity::critical : Severity::warning;
    return {risk};
}

} // namespace stratavue
