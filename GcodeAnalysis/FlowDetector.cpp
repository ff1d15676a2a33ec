#include "GcodeAnalysis/FlowDetector.h"

#include "GcodeAnalysis/DetectorGeometry.h"

#include <cmath>

namespace stratavue {

namespace {
// Shorter moves carry too little filament for their flow to be read from it: the file's
// rounding of E would dominate.
constexpr double shortestMeasuredMove = 0.05; // mm
} // namespace

double FlowDetector::volumetricFlow(const Segment& segment, double filamentCrossSection)
{
    if (!(segment.extrusion > 0.0f)) {
        return 0.0;
    }
    const double length = double(segment.length());
    const double speed = double(segment.feedrate / 60.0f);
    if (!(std::isfinite(length) && length >= shortestMeasuredMove) || !(std::isfinite(speed) && speed > 0.0)) {
        return 0.0;
    }
    // The plastic the move pushes through the nozzle per mm of travel, times the travel speed.
    return double(segment.extrusion) * filamentCrossSection * speed / length;
}

std::vector<Risk> FlowDetector::examine(const LayerExamination& examination, const AnalysisContext& context) const
{
    const double limit = context.volumetricFlowLimit();
    if (!(limit > 0.0)) {
        return {};
    }
    const double allowance = context.volumetricFlowAllowance();
    const double crossSection = context.filamentCrossSection();
    const auto segments = examination.layer.segments.span();
    Risk risk =
        layerRisk(RiskKind::flowSpike, Severity::warning, examination.index, BoundingBox::empty(), {}, 0, 0.0, limit);
    bool found = false;
    double peak = 0.0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        // Skirt, prime tower and the start code's purge line only prime the nozzle.
        if (segment.kind == SegmentKind::travel || segment.kind == SegmentKind::skirt ||
            segment.kind == SegmentKind::primeTower || context.isStartCode(segment, examination.index, i)) {
            continue;
        }
        const double flow = volumetricFlow(segment, crossSection);
        if (!(flow > allowance)) {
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
