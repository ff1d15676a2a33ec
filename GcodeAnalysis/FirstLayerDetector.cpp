#include "GcodeAnalysis/FirstLayerDetector.h"

#include "GcodeAnalysis/DetectorGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace stratavue {

LayerBitmap FirstLayerDetector::closedGaps(const LayerBitmap& structure, float lineWidth)
{
    const float resolution = structure.grid().resolution;
    if (!(resolution > 0.0f) || !(lineWidth > 0.0f)) {
        return structure;
    }
    // Grown by half a line width and shrunk back: gaps up to a line wide close, the outline stays.
    const int radius =
        static_cast<int>(std::clamp(std::ceil(double(lineWidth) / (2.0 * double(resolution))), 1.0, 64.0));
    return structure.dilated(radius).eroded(radius);
}

std::vector<Risk> FirstLayerDetector::examine(const LayerExamination& examination, const AnalysisContext& context) const
{
    if (!examination.isFirstLayer()) {
        return {};
    }
    const LayerGrid& grid = examination.grid;
    const auto segments = examination.layer.segments.span();
    // What the slicer types as skirt is a skirt round the print or a brim against it: only the
    // strokes joined to the part (touching it, up to the raster's one cell of rounding) hold it.
    std::optional<LayerBitmap> skirt;
    for (const auto& segment : segments) {
        if (segment.kind != SegmentKind::skirt) {
            continue;
        }
        if (!skirt) {
            skirt.emplace(grid);
        }
        skirt->paint(segment);
    }
    const double limit = context.profile.minimumIslandArea;
    // A fragment inside the part's outline (gap fill in a debossed letter) is part of it: the
    // holes of each part are filled before the parts are counted.
    const LayerBitmap closed = closedGaps(examination.structure, representativeLineWidth(segments))
                                   .filledHoles(std::numeric_limits<double>::infinity());
    std::optional<LayerBitmap> brim;
    if (skirt) {
        const LayerBitmap near = closed.dilated(1);
        const auto pieces = skirt->components(&near);
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            if (!pieces[p].isSupported) {
                continue;
            }
            if (!brim) {
                brim.emplace(grid);
            }
            brim->unite(skirt->componentCells(p));
        }
        if (brim) {
            brim = brim->dilated(1);
        }
    }
    std::vector<Risk> risks;
    for (const auto& component : closed.components(brim ? &*brim : nullptr)) {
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
