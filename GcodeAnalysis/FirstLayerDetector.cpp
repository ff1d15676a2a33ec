#include "GcodeAnalysis/FirstLayerDetector.h"

#include "GcodeAnalysis/DetectorGeometry.h"

#include <optional>

namespace stratavue {

std::vector<Risk> FirstLayerDetector::examine(const LayerExamination& examination, const AnalysisContext& context) const
{
    if (!examination.isFirstLayer()) {
        return {};
    }
    const LayerGrid& grid = examination.grid;
    const auto segments = examination.layer.segments.span();
    std::optional<LayerBitmap> brim;
    for (const auto& segment : segments) {
        if (segment.kind != SegmentKind::skirt) {
            continue;
        }
        if (!brim) {
            brim.emplace(grid);
        }
        brim->paint({segment.from.x, segment.from.y}, {segment.to.x, segment.to.y}, 1.5f * segment.lineWidth);
    }
    const double limit = context.profile.minimumIslandArea;
    std::vector<Risk> risks;
    for (const auto& component : examination.structure.components(brim ? &*brim : nullptr)) {
        if (brim && component.isSupported) {
            continue;
        }
        const double area = component.area(grid.resolution);
        if (!(area < limit)) {
            continue;
        }
        const BoundingBox bounds = componentBounds(component, grid, examination.layer.z);
        const auto indices =
            segmentIndicesStartingIn(segments, {bounds.min.x, bounds.min.y}, {bounds.max.x, bounds.max.y});
        const std::int32_t sourceLine = indices.empty() ? 0 : segments[std::size_t(indices.front())].sourceLine;
        risks.push_back(layerRisk(RiskKind::bedAdhesion, area < 0.5 * limit ? Severity::critical : Severity::warning,
                                  examination.index, bounds, segmentRefs(examination.index, indices), sourceLine, area,
                                  limit));
    }
    return risks;
}

} // namespace stratavue
