/*
 * Compares where the first outer wall starts on a layer and on the previous one, and gives at most
 * one info risk per layer, for a start that jumps away or one that stays in line.
 */
#include "GcodeAnalysis/SeamDetector.h"

#include "GcodeAnalysis/DetectorGeometry.h"

#include <cmath>

namespace stratavue {

std::vector<Risk> SeamDetector::examine(const LayerExamination& examination, const AnalysisContext&) const
{
    if (examination.previousLayer == nullptr) {
        return {};
    }
    const auto current = firstOuterWall(examination.layer.segments.span());
    const auto previous = firstOuterWall(examination.previousLayer->segments.span());
    if (!current || !previous) {
        return {};
    }
    const double dx = double(current->start.x) - double(previous->start.x);
    const double dy = double(current->start.y) - double(previous->start.y);
    const double distance = std::sqrt(dx * dx + dy * dy);
    // Becomes the limit that was crossed: 3 mm apart gives 2.0, 0.3 mm on a 25 mm segment gives
    // 0.5; exactly 2.0 or 0.5 mm gives no risk.
    double threshold = 0.0;
    if (distance > 2.0) {
        threshold = 2.0;
    } else if (distance < 0.5 && current->length > 20.0f) {
        threshold = 0.5;
    } else {
        return {};
    }
    const float z = toFloat(examination.layer.z);
    BoundingBox bounds;
    bounds.min = bounds.max = glm::vec3(current->start, z);
    return {layerRisk(RiskKind::seam, Severity::info, examination.index, bounds,
                      {SegmentRef(examination.index, current->index)}, current->sourceLine, distance, threshold)};
}

} // namespace stratavue
