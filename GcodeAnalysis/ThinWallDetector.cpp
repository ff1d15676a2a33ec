#include "GcodeAnalysis/ThinWallDetector.h"

#include "GcodeAnalysis/ClampedCount.h"
#include "GcodeAnalysis/DetectorGeometry.h"

#include <algorithm>
#include <limits>

namespace stratavue {

namespace {
constexpr double shortestThinFeature = 5.0; // mm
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
        const double longer =
            std::max(double(bounds.max.x) - double(bounds.min.x), double(bounds.max.y) - double(bounds.min.y));
        if (longer < shortestThinFeature) {
            continue;
        }
        const auto indices =
            segmentIndicesStartingIn(segments, {bounds.min.x, bounds.min.y}, {bounds.max.x, bounds.max.y});
        risks.push_back(layerRisk(RiskKind::thinWall, Severity::info, examination.index, bounds,
                                  segmentRefs(examination.index, indices), firstPrintedLine,
                                  component.area(grid.resolution) / longer, threshold));
    }
    return risks;
}

} // namespace stratavue
