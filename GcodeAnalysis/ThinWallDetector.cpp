#include "GcodeAnalysis/ThinWallDetector.h"

#include "GcodeAnalysis/ClampedCount.h"
#include "GcodeAnalysis/DetectorGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace stratavue {

namespace {
constexpr double shortestThinFeature = 5.0; // mm

// How long a thin feature of that area runs in its box: a straight wall at any slant runs along
// the box's diagonal, which also crosses the wall's width once (for a wall along an axis,
// diagonal² = length² + width²). The box's longer side alone would make a slanting wall up to
// √2 wider than it is. With width = area ÷ length, length⁴ − diagonal² × length² + area² = 0,
// whose larger root is the length (the wall is longer than it is wide); a patch too full for a
// strip of that diagonal (area > diagonal² ÷ 2) is taken as the square, as long as it is wide.
double featureLength(double area, const BoundingBox& bounds)
{
    const double diagonal =
        std::hypot(double(bounds.max.x) - double(bounds.min.x), double(bounds.max.y) - double(bounds.min.y));
    const double d2 = diagonal * diagonal;
    const double discriminant = std::max(d2 * d2 - 4.0 * area * area, 0.0);
    return std::sqrt((d2 + std::sqrt(discriminant)) / 2.0);
}
} // namespace

std::vector<Risk> ThinWallDetector::examine(const LayerExamination& examination, const AnalysisContext&) const
{
    const LayerGrid& grid = examination.grid;
    const auto segments = examination.layer.segments.span();
    const float lineWidth = representativeLineWidth(segments);
    // In doubles from the two 32-bit values: 0.45f / 0.1f is just below 4.5, so 4.
    const int radius = static_cast<int>(
        std::max<std::int64_t>(1, clampedCount(roundedHalfAway(double(lineWidth) / double(grid.resolution)), 64, 1)));

    const LayerBitmap filled = examination.structure.filledHoles(std::numeric_limits<double>::infinity());
    const LayerBitmap thin = filled.opened(radius).subtractedFrom(filled);
    if (thin.isEmpty()) {
        return {};
    }
    const double threshold = 2.0 * double(lineWidth);
    std::int32_t firstPrintedLine = 0;
    for (const auto& segment : segments) {
        if (segment.kind != SegmentKind::travel) {
            firstPrintedLine = segment.sourceLine;
            break;
        }
    }
    std::vector<Risk> risks;
    for (const auto& component : thin.components()) {
        const BoundingBox bounds = componentBounds(component, grid, examination.layer.z);
        const double area = component.area(grid.resolution);
        const double length = featureLength(area, bounds);
        if (!(length >= shortestThinFeature)) {
            continue;
        }
        // The opening keeps only what a square of 2r + 1 cells fits in: a wall a cell wider than
        // two lines, or a slanting one up to √2 wider, is left in the thin region. It is thin
        // only when narrower than its limit.
        const double width = area / length;
        if (!(width < threshold)) {
            continue;
        }
        const auto indices =
            segmentIndicesStartingIn(segments, {bounds.min.x, bounds.min.y}, {bounds.max.x, bounds.max.y});
        risks.push_back(layerRisk(RiskKind::thinWall, Severity::info, examination.index, bounds,
                                  segmentRefs(examination.index, indices), firstPrintedLine, width, threshold));
    }
    return risks;
}

} // namespace stratavue
