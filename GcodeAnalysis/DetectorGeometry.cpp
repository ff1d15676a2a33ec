/*
 * Answers the detectors' questions about a layer's segments and turns the answers into risks.
 * Segments are compared with a bitmap by testing points spread evenly from one end to the other,
 * about a cell apart, in x and y only. Nothing is kept between calls: each function works from its
 * arguments, and includeSegment alone changes one, the risk it is given.
 */
#include "GcodeAnalysis/DetectorGeometry.h"

#include "GcodeAnalysis/ClampedCount.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace stratavue {

namespace {

// Shared by both index lookups. The bounds and source line lookups further down leave out travel
// only, so they do count skirt and support.
bool isListedKind(SegmentKind kind)
{
    return kind != SegmentKind::travel && kind != SegmentKind::support && kind != SegmentKind::skirt;
}

glm::vec2 xy(const glm::vec3& point) { return {point.x, point.y}; }

} // namespace

float representativeLineWidth(std::span<const Segment> segments)
{
    for (const auto& segment : segments) {
        if (segment.kind == SegmentKind::travel) {
            continue;
        }
        const float width = segment.lineWidth;
        if (std::isfinite(width) && width > 0.01f && width < 20.0f) {
            return width;
        }
        // Only the first extrusion is asked: if its width is 0, the default is returned even when
        // the next segment has a usable width.
        break;
    }
    return Segment::defaultLineWidth;
}

// The box test is a cheap first cut, and the sample points decide. They are tested against the
// whole region, not the component alone, so a segment that meets the rectangle but has its sample
// in a neighbouring component is listed too.
std::vector<std::int32_t> segmentIndices(std::span<const Segment> segments, const LayerBitmap& region,
                                         const LayerBitmap::Component& component)
{
    std::vector<std::int32_t> result;
    const LayerGrid& grid = region.grid();
    const auto [lower, upper] = component.rect(grid.origin, grid.resolution);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        if (!isListedKind(segment.kind)) {
            continue;
        }
        const float minX = std::min(segment.from.x, segment.to.x);
        const float maxX = std::max(segment.from.x, segment.to.x);
        const float minY = std::min(segment.from.y, segment.to.y);
        const float maxY = std::max(segment.from.y, segment.to.y);
        // Written as a negation so that a box with a NaN bound is skipped.
        if (!(maxX >= lower.x && minX <= upper.x && maxY >= lower.y && minY <= upper.y)) {
            continue;
        }
        float length = segment.length();
        // A length of 0 still gives two samples below, one at each end.
        if (!(length > 0.0f && std::isfinite(length))) {
            length = 0.0f;
        }
        // One point more than there are steps: 1 mm at a 0.2 mm resolution is 5 steps and 6
        // points. Steps stop at 64, so on longer lines the points lie more than a cell apart. At
        // least 2 points keep the division by count - 1 valid.
        const auto count =
            std::max<std::int64_t>(2, clampedCount(std::ceil(double(length) / double(grid.resolution)), 64, 2) + 1);
        const glm::vec2 from = xy(segment.from);
        const glm::vec2 delta = xy(segment.to) - from;
        for (std::int64_t k = 0; k < count; ++k) {
            const glm::vec2 sample = from + delta * float(k) / float(count - 1);
            if (std::isfinite(sample.x) && std::isfinite(sample.y) && region.contains(sample)) {
                result.push_back(static_cast<std::int32_t>(std::min<std::size_t>(i, INT32_MAX)));
                break;
            }
        }
    }
    return result;
}

// Looks at the start point alone: a segment that only ends in the box or crosses it is not listed.
std::vector<std::int32_t> segmentIndicesStartingIn(std::span<const Segment> segments, glm::vec2 lower, glm::vec2 upper)
{
    std::vector<std::int32_t> result;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        if (!isListedKind(segment.kind)) {
            continue;
        }
        const float x = segment.from.x;
        const float y = segment.from.y;
        if (x >= lower.x && x <= upper.x && y >= lower.y && y <= upper.y) {
            result.push_back(static_cast<std::int32_t>(std::min<std::size_t>(i, INT32_MAX)));
        }
    }
    return result;
}

// Counts the longest row of consecutive points outside the bitmap and converts it to mm. A row of
// n points spans n - 1 steps: 10 mm at a 0.5 mm resolution has 21 points, and 9 of them in a row
// outside give 10 * 8 / 20 = 4 mm. A single point outside therefore measures 0.
double unsupportedRunLength(const Segment& segment, const LayerBitmap& bitmap, float resolution)
{
    const float length = segment.length();
    if (!(length > 0.0f && std::isfinite(length)) || !(resolution > 0.0f)) {
        return 0.0;
    }
    const auto count =
        std::max<std::int64_t>(2, clampedCount(std::ceil(double(length) / double(resolution)), 100'000, 1) + 1);
    const glm::vec2 from = xy(segment.from);
    const glm::vec2 delta = xy(segment.to) - from;
    std::int64_t longest = 0;
    std::int64_t current = 0;
    for (std::int64_t k = 0; k < count; ++k) {
        const glm::vec2 sample = from + delta * float(k) / float(count - 1);
        if (!bitmap.contains(sample)) {
            longest = std::max(longest, ++current);
        } else {
            // A held point ends the stretch, so gaps on either side of it are not added together.
            current = 0;
        }
    }
    return double(length) * double(std::max<std::int64_t>(longest - 1, 0)) / double(count - 1);
}

BoundingBox extrusionBounds(std::span<const Segment> segments)
{
    BoundingBox box = BoundingBox::empty();
    for (const auto& segment : segments) {
        if (segment.kind != SegmentKind::travel) {
            box.expand(segment.from);
            box.expand(segment.to);
        }
    }
    return box;
}

std::int32_t firstExtrusionSourceLine(std::span<const Segment> segments)
{
    for (const auto& segment : segments) {
        if (segment.kind != SegmentKind::travel && segment.sourceLine != 0) {
            return segment.sourceLine;
        }
    }
    return 0;
}

std::optional<OuterWallStart> firstOuterWall(std::span<const Segment> segments)
{
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        if (segment.kind == SegmentKind::perimeterOuter) {
            return OuterWallStart{xy(segment.from), segment.length(),
                                  static_cast<std::int32_t>(std::min<std::size_t>(i, INT32_MAX)), segment.sourceLine};
        }
    }
    return std::nullopt;
}

// Both ends of the range are the same layer, which the score counts as one layer. The area is not
// set here; a caller that knows it has to add it, or the risk is weighed by its box.
Risk layerRisk(RiskKind kind, Severity severity, int layerIndex, BoundingBox bounds, std::vector<SegmentRef> segments,
               std::int32_t sourceLine, double measure, double threshold)
{
    Risk risk;
    risk.id = Uuid::random();
    risk.kind = kind;
    risk.severity = severity;
    risk.layerRange = LayerRange{layerIndex, layerIndex};
    risk.bounds = bounds;
    risk.segments = std::move(segments);
    risk.sourceLine = sourceLine;
    risk.measure = measure;
    risk.threshold = threshold;
    return risk;
}

// The rectangle is in mm, from the grid's origin and resolution; the box has no height.
BoundingBox componentBounds(const LayerBitmap::Component& component, const LayerGrid& grid, double layerZ)
{
    const auto [lower, upper] = component.rect(grid.origin, grid.resolution);
    const float z = toFloat(layerZ);
    BoundingBox box;
    box.min = glm::vec3(lower, z);
    box.max = glm::vec3(upper, z);
    return box;
}

std::vector<SegmentRef> segmentRefs(int layerIndex, const std::vector<std::int32_t>& indices)
{
    std::vector<SegmentRef> refs;
    refs.reserve(indices.size());
    for (const auto index : indices) {
        refs.emplace_back(layerIndex, index);
    }
    return refs;
}

} // namespace stratavue

namespace stratavue {

float toFloat(double value)
{
    constexpr double largest = double(std::numeric_limits<float>::max());
    if (std::isfinite(value)) {
        // Converting a double beyond float's range is undefined behaviour, so it is clamped first:
        // 1e300 becomes the largest float. Infinities and NaN skip the clamp and stay what they
        // are.
        return static_cast<float>(std::clamp(value, -largest, largest));
    }
    return static_cast<float>(value);
}

void includeSegment(Risk& risk, const Segment& segment, int layerIndex, std::size_t segmentIndex)
{
    risk.bounds.expand(segment.from);
    risk.bounds.expand(segment.to);
    // A line run too fast spoils the plastic it lays and no more: a few fast strokes across a
    // wide layer are a few strokes' flaw, not the layer's.
    const double laid = double(segment.length()) * double(segment.lineWidth);
    if (std::isfinite(laid) && laid > 0.0) {
        risk.area += laid;
    }
    risk.segments.emplace_back(layerIndex, static_cast<std::int64_t>(segmentIndex));
    // 0 stands for no line yet, so the first segment added with a known line sets it and later
    // ones leave it alone.
    if (risk.sourceLine == 0) {
        risk.sourceLine = segment.sourceLine;
    }
}

} // namespace stratavue
