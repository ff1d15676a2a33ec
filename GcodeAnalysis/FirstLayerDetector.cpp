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

bool FirstLayerDetector::heldByBrim(const LayerBitmap& part, const LayerBitmap& skirt)
{
    // What the slicer types as skirt is a skirt round the print or a brim. Slicers lay a brim's
    // first loop against the part, its edge on the part's edge: bonded at its side over one
    // layer's height, it peels off with the part it was meant to hold. Only brim lines printed
    // into the part's outermost lines, one piece with its first layer, hold it down: they cover
    // most of the part's cells just inside its outline. A stroke paints every cell it touches, so
    // a brim against the part or a skirt passing over its edge paints the outline's own cells,
    // and those inside it at a few places at most.
    const LayerBitmap inside = part.eroded(1);
    const LayerBitmap& within = inside.isEmpty() ? part : inside;
    const LayerBitmap ring = within.subtracting(within.eroded(1));
    return 2 * ring.intersecting(skirt).pixelCount() >= ring.pixelCount();
}

std::vector<Risk> FirstLayerDetector::examine(const LayerExamination& examination, const AnalysisContext& context) const
{
    if (!examination.isFirstLayer()) {
        return {};
    }
    const LayerGrid& grid = examination.grid;
    const auto segments = examination.layer.segments.span();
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
    const float lineWidth = representativeLineWidth(segments);
    // A fragment inside the part's outline (gap fill in a debossed letter) is part of it: the
    // holes of each part are filled before the parts are counted.
    const LayerBitmap closed =
        closedGaps(examination.structure, lineWidth).filledHoles(std::numeric_limits<double>::infinity());
    const auto components = closed.components();
    std::vector<Risk> risks;
    for (std::size_t c = 0; c < components.size(); ++c) {
        const auto& component = components[c];
        const double area = component.area(grid.resolution);
        if (!(area < limit)) {
            continue;
        }
        if (skirt && heldByBrim(closed.componentCells(c), *skirt)) {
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
