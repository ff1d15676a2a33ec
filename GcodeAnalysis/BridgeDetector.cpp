#include "GcodeAnalysis/BridgeDetector.h"

#include "GcodeAnalysis/DetectorGeometry.h"

#include <algorithm>

namespace stratavue {

std::vector<Risk> BridgeDetector::examine(const LayerExamination& examination, const AnalysisContext& context) const
{
    const auto segments = examination.layer.segments.span();
    if (examination.base == nullptr || segments.empty()) {
        return {};
    }
    const double limit = context.profile.maximumBridgeLength;
    const float z = toFloat(examination.layer.z);
    std::vector<Risk> risks;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        if (segment.kind != SegmentKind::bridge) {
            continue;
        }
        const double unsupported = unsupportedRunLength(segment, *examination.base, examination.grid.resolution);
        if (!(unsupported > limit)) {
            continue;
        }
        BoundingBox bounds;
        bounds.min = glm::vec3(std::min(segment.from.x, segment.to.x), std::min(segment.from.y, segment.to.y), z);
        bounds.max = glm::vec3(std::max(segment.from.x, segment.to.x), std::max(segment.from.y, segment.to.y), z);
        risks.push_back(layerRisk(RiskKind::bridge, unsupported > 1.5 * limit ? Severity::critical : Severity::warning,
                                  examination.index, bounds,
                                  {SegmentRef(examination.index, static_cast<std::int64_t>(i))}, segment.sourceLine,
                                  unsupported, limit));
    }
    return risks;
}

} // namespace stratavue
