/*
 * Finds small unsupported parts by grouping the layer's structure cells against the base bitmap,
 * then ties each one to the moves that start inside its bounding box.
 */
#include "GcodeAnalysis/IslandDetector.h"

#include "GcodeAnalysis/DetectorGeometry.h"

namespace stratavue {

std::vector<Risk> IslandDetector::examine(const LayerExamination& examination, const AnalysisContext& context) const
{
    // With a null base, components() would mark all parts unsupported, so the layer reports
    // nothing instead.
    if (examination.base == nullptr) {
        return {};
    }
    const LayerGrid& grid = examination.grid;
    const double limit = context.profile.minimumIslandArea;
    const auto segments = examination.layer.segments.span();
    std::vector<Risk> risks;
    for (const auto& component : examination.structure.components(examination.base)) {
        const double area = component.area(grid.resolution);
        // An area equal to the limit is not reported, and the negated comparison also skips
        // everything when the limit is NaN.
        if (component.isSupported || !(area < limit)) {
            continue;
        }
        const BoundingBox bounds = componentBounds(component, grid, examination.layer.z);
        const auto indices =
            segmentIndicesStartingIn(segments, {bounds.min.x, bounds.min.y}, {bounds.max.x, bounds.max.y});
        const std::int32_t sourceLine = indices.empty() ? 0 : segments[std::size_t(indices.front())].sourceLine;
        risks.push_back(layerRisk(RiskKind::island, Severity::warning, examination.index, bounds,
                                  segmentRefs(examination.index, indices), sourceLine, area, limit));
    }
    return risks;
}

} // namespace stratavue
