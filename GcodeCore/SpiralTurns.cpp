/*
 * Measures how far a continuously climbing print rises per turn, and derives line widths from the
 * extruded filament using such a climb. The first function makes two passes over the rising
 * extrusions: one finds the centre of their box, the next sums angle and height round it. The
 * second takes the climb as `turnRise`, finds the lowest extrusion, then rewrites the widths layer
 * by layer. Neither keeps state between calls.
 */
#include "GcodeCore/SpiralTurns.h"

#include "GcodeCore/EmissionContext.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace stratavue::SpiralTurns {

namespace {

bool rises(const Segment& segment)
{
    return segment.kind != SegmentKind::travel && segment.extrusion > 0.0f && segment.to.z > segment.from.z;
}

} // namespace

std::optional<double> rise(std::span<const Layer> layers)
{
    // The turns are counted round the centre of the rising extrusions' box.
    float minX = std::numeric_limits<float>::infinity();
    float minY = minX;
    float maxX = -minX;
    float maxY = -minX;
    for (const Layer& layer : layers) {
        for (const Segment& segment : layer.segments) {
            if (rises(segment)) {
                minX = std::min({minX, segment.from.x, segment.to.x});
                maxX = std::max({maxX, segment.from.x, segment.to.x});
                minY = std::min({minY, segment.from.y, segment.to.y});
                maxY = std::max({maxY, segment.from.y, segment.to.y});
            }
        }
    }
    // With no rising extrusion the bounds are still infinite and inverted, so this test fails and
    // there is no centre to turn round.
    if (!(minX <= maxX && minY <= maxY)) {
        return std::nullopt;
    }
    const double cx = (double(minX) + double(maxX)) / 2.0;
    const double cy = (double(minY) + double(maxY)) / 2.0;
    double turned = 0.0; // radians, signed
    double climbed = 0.0;
    for (const Layer& layer : layers) {
        for (const Segment& segment : layer.segments) {
            if (!rises(segment)) {
                continue;
            }
            const double a = std::atan2(double(segment.from.y) - cy, double(segment.from.x) - cx);
            const double b = std::atan2(double(segment.to.y) - cy, double(segment.to.x) - cx);
            double step = b - a;
            // Brings the step into -pi to pi, the short way round: from 170 to -170 degrees the
            // raw difference is -340, which becomes 20. Without this each crossing of the atan2
            // seam would cancel nearly a whole turn.
            while (step > std::numbers::pi) {
                step -= 2.0 * std::numbers::pi;
            }
            while (step < -std::numbers::pi) {
                step += 2.0 * std::numbers::pi;
            }
            turned += step;
            climbed += double(segment.to.z) - double(segment.from.z);
        }
    }
    const double turns = std::abs(turned) / (2.0 * std::numbers::pi);
    // Fewer than two full turns is too little to call a spiral. A climb of 1 mm over 5 turns gives
    // 0.2 mm.
    if (!(turns >= 2.0) || !(climbed > 0.0)) {
        return std::nullopt;
    }
    return climbed / turns;
}

std::vector<Layer> withWidthsFromExtrusion(std::vector<Layer> layers, double turnRise, double filamentDiameter)
{
    double lowest = std::numeric_limits<double>::infinity();
    for (const Layer& layer : layers) {
        for (const Segment& segment : layer.segments) {
            if (segment.kind != SegmentKind::travel && segment.extrusion > 0.0f) {
                lowest = std::min(lowest, double(segment.to.z));
            }
        }
    }
    // The first turn, up from the lowest extrusion, lies on the bed: its lines are as thick as
    // their height; every later line lies on the turn below, as thick as a turn's climb.
    for (Layer& layer : layers) {
        // A SegmentList is immutable and may share its memory with other lists, so the segments
        // are edited in a copy that then replaces the list.
        std::vector<Segment> segments(layer.segments.begin(), layer.segments.end());
        for (Segment& segment : segments) {
            if (segment.kind == SegmentKind::travel || !(segment.extrusion > 0.0f)) {
                continue;
            }
            const double z = double(segment.to.z);
            // With the lowest extrusion at 0.1 and a turn's rise of 0.2, a line ending at z 0.25
            // is 0.15 up and counts as 0.25 thick; one ending at 0.45 is 0.35 up and counts as
            // 0.2.
            const double thickness = z - lowest < turnRise && z > 0.0 ? z : turnRise;
            // When no width can be derived, the segment keeps the one it had.
            if (const auto width = EmissionContext::widthFromExtrusion(
                    double(segment.extrusion), double(segment.length()), thickness, filamentDiameter)) {
                segment.lineWidth = *width;
            }
        }
        layer.segments = SegmentList(std::move(segments));
    }
    return layers;
}

} // namespace stratavue::SpiralTurns
