#include "GcodeAnalysis/OverhangDetector.h"

#include "GcodeAnalysis/ClampedCount.h"
#include "GcodeAnalysis/DetectorGeometry.h"
#include "GcodeAnalysis/LayerFootprints.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace stratavue {

int OverhangDetector::depth(const LayerBitmap& region, const LayerBitmap& filledBase,
                            const LayerBitmap::Component& component, int ringCount)
{
    const int cap = ringCount + 1; // distances are capped here: "beyond every ring"
    const LayerGrid& grid = region.grid();
    const int x0 = std::max(component.minimum.x, 0);
    const int x1 = std::min(component.maximum.x, grid.width - 1);
    const int y0 = std::max(component.minimum.y, 0);
    const int y1 = std::min(component.maximum.y, grid.height - 1);
    if (x1 < x0 || y1 < y0) {
        return 1;
    }
    const int columns = x1 - x0 + 1;
    const int window = 2 * cap + 1;
    // rows[(y' mod window)] holds, for the rectangle's columns, the horizontal distance in
    // row y' to the nearest base cell, capped at cap.
    std::vector<std::uint8_t> rows(std::size_t(window) * std::size_t(columns), std::uint8_t(cap));
    std::vector<std::int32_t> rowOfSlot(std::size_t(window), std::numeric_limits<std::int32_t>::min());

    auto slotFor = [&](int y) { return std::size_t(((y % window) + window) % window); };
    auto computeRow = [&](int y) {
        const std::size_t slot = slotFor(y);
        rowOfSlot[slot] = y;
        std::uint8_t* distances = rows.data() + slot * std::size_t(columns);
        std::fill(distances, distances + columns, std::uint8_t(cap));
        if (y < 0 || y >= grid.height ||
            !filledBase.anySetInRow(y, std::int64_t(x0) - cap, std::int64_t(x1) + cap + 1)) {
            return;
        }
        // Two sweeps over the columns widened by cap: nearest base cell to the left, then right.
        const int from = std::max(x0 - cap, 0);
        const int to = std::min(x1 + cap, grid.width - 1);
        int last = std::numeric_limits<int>::min() / 2;
        for (int x = from; x <= to; ++x) {
            if (filledBase.isSet(x, y)) {
                last = x;
            }
            if (x >= x0 && x <= x1) {
                const long long d = std::min<long long>(static_cast<long long>(x) - last, cap);
                distances[x - x0] = static_cast<std::uint8_t>(std::min<long long>(distances[x - x0], d));
            }
        }
        last = std::numeric_limits<int>::max() / 2;
        for (int x = to; x >= from; --x) {
            if (filledBase.isSet(x, y)) {
                last = x;
            }
            if (x >= x0 && x <= x1) {
                const long long d = std::min<long long>(static_cast<long long>(last) - x, cap);
                distances[x - x0] = static_cast<std::uint8_t>(std::min<long long>(distances[x - x0], d));
            }
        }
    };

    int farthest = 0;
    int nextRow = y0 - cap;
    for (int y = y0; y <= y1; ++y) {
        while (nextRow <= y + cap) {
            computeRow(nextRow++);
        }
        if (!region.anySetInRow(y, x0, std::int64_t(x1) + 1)) {
            continue;
        }
        for (int x = x0; x <= x1; ++x) {
            if (!region.isSet(x, y)) {
                continue;
            }
            int distance = cap;
            for (int dy = -cap; dy <= cap && distance > 0; ++dy) {
                const std::size_t slot = slotFor(y + dy);
                if (rowOfSlot[slot] != y + dy) {
                    continue;
                }
                const int horizontal = rows[slot * std::size_t(columns) + std::size_t(x - x0)];
                distance = std::min(distance, std::max(std::abs(dy), horizontal));
            }
            farthest = std::max(farthest, distance);
            if (farthest >= cap) {
                return cap;
            }
        }
    }
    return std::max(farthest, 1);
}

bool OverhangDetector::spansAnchoredGap(const Segment& segment, const LayerBitmap& supported, double maximumLength)
{
    if (!paintsStructure(segment.kind) || !(segment.extrusion > 0.0f)) {
        return false;
    }
    if (!supported.touches({segment.from.x, segment.from.y}) || !supported.touches({segment.to.x, segment.to.y})) {
        return false; // a cantilever: one end (at least) in the air
    }
    // A run of zero crosses nothing: a wall along the edge of the layer below is judged by
    // how far it reaches, not taken for a bridge.
    const double run = unsupportedRunLength(segment, supported, supported.grid().resolution);
    return run > 0.0 && run <= maximumLength;
}

double OverhangDetector::unsupportedShare(int depth, float resolution, float lineWidth)
{
    if (!(lineWidth > 0.0f) || !(resolution > 0.0f)) {
        return 1.0;
    }
    // The region's cells lie beyond the base; its farthest cell, measured to its centre, is how
    // far past the edge below the outermost line reaches.
    const double reach = (double(depth) - 0.5) * double(resolution);
    return std::clamp(reach / double(lineWidth), 0.0, 1.0);
}

double OverhangDetector::shareLimit(double maximumAngle, double layerThickness, float lineWidth)
{
    // A wall leaning by the angle steps out by thickness × tan(angle) per layer: that much of
    // each line has nothing under it.
    if (!(lineWidth > 0.0f) || !(layerThickness > 0.0)) {
        return 1.0;
    }
    const double angle = std::clamp(maximumAngle, 0.0, 89.9) * std::numbers::pi / 180.0;
    return std::min(layerThickness * std::tan(angle) / double(lineWidth), 1.0);
}

std::vector<Risk> OverhangDetector::examine(const LayerExamination& examination, const AnalysisContext& context) const
{
    if (examination.index < 2 || examination.isFirstLayer() || examination.base == nullptr) {
        return {};
    }
    const LayerGrid& grid = examination.grid;
    const float resolution = grid.resolution;
    const auto segments = examination.layer.segments.span();
    const float lineWidth = representativeLineWidth(segments);
    const int margin = static_cast<int>(
        std::max<std::int64_t>(1, clampedCount(roundedHalfAway(double(lineWidth / 2.0f / resolution)), 64, 1)));

    LayerBitmap filledBase = examination.base->filledHoles(std::numeric_limits<double>::infinity());
    // One cell of slack for the raster's rounding: a line laid exactly on the one below paints
    // its edge into the next cell.
    if (examination.structure.isCoveredBy(filledBase.dilated(1))) {
        return {};
    }
    const LayerBitmap supported = filledBase.dilated(margin);
    // Segments that span a gap anchored at both ends are bridges: the bridge detector alone
    // judges them, and their strokes hold up what lies beside them. A move the slicer typed as a
    // bridge is one at any length; an untyped one up to the profile's bridge length.
    for (const auto& segment : segments) {
        const double longest = segment.kind == SegmentKind::bridge ? std::numeric_limits<double>::infinity()
                                                                   : context.profile.maximumBridgeLength;
        if (spansAnchoredGap(segment, supported, longest)) {
            filledBase.paint(segment);
        }
    }
    const LayerBitmap region = filledBase.dilated(1).subtractedFrom(examination.structure);
    if (region.isEmpty()) {
        return {};
    }
    // The layer's own thickness: a layer height read from a comment (an ironing pass) or a
    // nominal one tells nothing of how far this layer stands over the one below.
    double thickness = context.layerHeight;
    if (examination.previousLayer != nullptr) {
        const double step = examination.layer.z - examination.previousLayer->z;
        if (std::isfinite(step) && step > 0.005 && step < 2.0) {
            thickness = step;
        }
    }
    const double limit = shareLimit(context.profile.maximumOverhangAngle, thickness, lineWidth);
    // Depths are counted up to two line widths into the air, where a patch hangs free.
    const int lineCells = static_cast<int>(std::ceil(double(lineWidth) / double(resolution)));
    const int ringCount = std::clamp(2 * lineCells + 1, 2, 60);
    std::vector<Risk> risks;
    for (const auto& component : region.components()) {
        if (component.area(resolution) < 1.0) {
            continue;
        }
        const int reach = depth(region, filledBase, component, ringCount);
        const double share = unsupportedShare(reach, resolution, lineWidth);
        if (!(share > limit)) {
            continue;
        }
        const auto indices = segmentIndices(segments, region, component);
        // Critical where lines hang free of anything below: two line widths and more into the air,
        // unless only walls hang there. Slicers type such walls as overhang walls and print them
        // slowly with the fan at full; what they do not type (infill, a bridge with nothing at its
        // far end) falls.
        const bool wallsOnly = !indices.empty() && std::all_of(indices.begin(), indices.end(), [&](std::int32_t i) {
            return isPerimeter(segments[std::size_t(i)].kind);
        });
        const bool hangsFree = !wallsOnly && (double(reach) - 0.5) * double(resolution) >= 2.0 * double(lineWidth);
        const std::int32_t sourceLine = indices.empty() ? 0 : segments[std::size_t(indices.front())].sourceLine;
        risks.push_back(layerRisk(RiskKind::overhang, hangsFree ? Severity::critical : Severity::warning,
                                  examination.index, componentBounds(component, grid, examination.layer.z),
                                  segmentRefs(examination.index, indices), sourceLine, 100.0 * share, 100.0 * limit));
    }
    return risks;
}

} // namespace stratavue
