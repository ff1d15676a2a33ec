#include "GcodeAnalysis/ThinWallDetector.h"

#include "GcodeAnalysis/ClampedCount.h"
#include "GcodeAnalysis/DetectorGeometry.h"
#include "GcodeAnalysis/LayerFootprints.h"
#include "GcodeCore/ExtrusionBounds.h"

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

bool overlaps(const Segment& segment, const BoundingBox& box)
{
    return std::max(segment.from.x, segment.to.x) >= box.min.x && std::min(segment.from.x, segment.to.x) <= box.max.x &&
           std::max(segment.from.y, segment.to.y) >= box.min.y && std::min(segment.from.y, segment.to.y) <= box.max.y;
}

// The widest line a layer lays across the box; none where it lays nothing there.
std::optional<float> widestLineIn(std::span<const Segment> segments, const BoundingBox& box)
{
    std::optional<float> widest;
    for (const Segment& segment : segments) {
        if (paintsStructure(segment.kind) && segment.extrusion > 0.0f && overlaps(segment, box) &&
            std::isfinite(segment.lineWidth)) {
            widest = std::max(widest.value_or(0.0f), segment.lineWidth);
        }
    }
    return widest;
}
} // namespace

double ThinWallDetector::singleLineHeight(const LayerExamination& examination, const BoundingBox& box,
                                          double nozzleDiameter, double enough)
{
    const auto narrow = [&](int layer) {
        const auto widest = widestLineIn(examination.layers[std::size_t(layer)].segments.span(), box);
        return widest && double(*widest) < nozzleDiameter;
    };
    const double top = double(examination.layer.z);
    int foot = examination.index - 1;
    while (foot >= 0 && top - double(examination.layers[std::size_t(foot)].z) <= enough && narrow(foot)) {
        --foot;
    }
    return top - (foot >= 0 ? double(examination.layers[std::size_t(foot)].z) : 0.0);
}

bool ThinWallDetector::standsTooSlender(double height, double lineWidth)
{
    return height > slendernessLimit * lineWidth;
}

std::vector<Risk> ThinWallDetector::examine(const LayerExamination& examination, const AnalysisContext& context) const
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
        if (auto slender = slenderSingleLine(examination, context, bounds)) {
            slender->segments = segmentRefs(examination.index, indices);
            slender->sourceLine = firstPrintedLine;
            risks.push_back(std::move(*slender));
            continue;
        }
        risks.push_back(layerRisk(RiskKind::thinWall, Severity::info, examination.index, bounds,
                                  segmentRefs(examination.index, indices), firstPrintedLine, width, threshold));
    }
    return risks;
}

std::optional<Risk> ThinWallDetector::slenderSingleLine(const LayerExamination& examination,
                                                        const AnalysisContext& context, const BoundingBox& bounds)
{
    const double nozzle = context.declared.nozzleDiameter.value_or(ExtrusionBounds::commonestNozzleDiameter);
    const auto width = widestLineIn(examination.layer.segments.span(), bounds);
    if (!width || !(double(*width) < nozzle) || examination.layers.empty()) {
        return std::nullopt;
    }
    const double allowed = slendernessLimit * double(*width);
    if (!standsTooSlender(singleLineHeight(examination, bounds, nozzle, allowed), double(*width))) {
        return std::nullopt;
    }
    return layerRisk(RiskKind::thinWall, Severity::critical, examination.index, bounds, {}, 0, double(*width), nozzle);
}

} // namespace stratavue
