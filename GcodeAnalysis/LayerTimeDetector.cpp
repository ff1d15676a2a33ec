#include "GcodeAnalysis/LayerTimeDetector.h"

#include "GcodeAnalysis/DetectorGeometry.h"

namespace stratavue {

std::vector<Risk> LayerTimeDetector::examine(const LayerExamination& examination, const AnalysisContext& context) const
{
    if (examination.isFirstLayer() || examination.structure.isEmpty()) {
        return {};
    }
    const double seconds = examination.duration.count();
    const double limit = context.profile.minimumLayerTime;
    if (!(seconds > 0.0 && seconds < limit)) {
        return {};
    }
    const auto segments = examination.layer.segments.span();
    return {layerRisk(RiskKind::shortLayerTime, seconds < 0.5 * limit ? Severity::critical : Severity::warning,
                      examination.index, extrusionBounds(segments), {}, firstExtrusionSourceLine(segments), seconds,
                      limit)};
}

} // namespace stratavue
