#include "GcodeAnalysis/LayerTimeDetector.h"

#include "GcodeAnalysis/DetectorGeometry.h"

#include <algorithm>

namespace stratavue {

std::vector<Risk> LayerTimeDetector::examine(const LayerExamination& examination, const AnalysisContext& context) const
{
    if (examination.isFirstLayer() || examination.structure.isEmpty()) {
        return {};
    }
    const double seconds = examination.duration.count();
    const double limit = context.minimumLayerTime();
    if (!(seconds > 0.0 && seconds < context.layerTimeAllowance())) {
        return {};
    }
    const auto segments = examination.layer.segments.span();
    // Critical below half of what the material needs to cool: a declared minimum above the
    // material's is the file's own margin, a warning when the layer misses it.
    const double critical =
        0.5 * std::min(limit, context.profile.minimumLayerTime > 0.0 ? context.profile.minimumLayerTime : limit);
    return {layerRisk(RiskKind::shortLayerTime, seconds < critical ? Severity::critical : Severity::warning,
                      examination.index, extrusionBounds(segments), {}, firstExtrusionSourceLine(segments), seconds,
                      limit)};
}

} // namespace stratavue
