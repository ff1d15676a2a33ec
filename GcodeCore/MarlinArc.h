#pragma once

#include "GcodeCore/SegmentList.h"

#include <glm/vec3.hpp>

#include <cstddef>

namespace stratavue {

// An arc as Marlin cuts it into moves, timing only: the reader keeps its own chords for the view.
// Marlin's example configuration ships MIN_ARC_SEGMENT_MM 0.1, MAX_ARC_SEGMENT_MM 1 and
// MIN_CIRCLE_SEGMENTS 72, with ARC_SEGMENTS_PER_SEC off: ⌊length / 1 mm⌋ segments, at least
// 72 a whole turn; where that makes them longer than 1 mm, ⌈length / 1 mm⌉; shorter than 0.1 mm,
// ⌊length / 0.1 mm⌋, at least one. The length is the radius times the sweep, in the plane; each
// segment turns by the same angle and climbs by the same height. The circle is found through the
// points the reader drew, which lie on it.
class MarlinArc {
public:
    static constexpr double minSegmentMm = 0.1;
    static constexpr double maxSegmentMm = 1.0;
    static constexpr int minCircleSegments = 72;

    // The drawn chords [begin, end) of one arc command.
    MarlinArc(const SegmentList& segments, std::size_t begin, std::size_t end);

    // Whether the drawn chords showed a circle: two of them at least, not on one line. A single
    // chord turns so little (within 0.02 mm of its arc) that it is planned as drawn.
    [[nodiscard]] bool foundCircle() const { return foundCircle_; }

    // How many segments Marlin makes of an arc of this radius and sweep (radians, positive; a
    // whole turn where the arc ends where it starts).
    [[nodiscard]] static int segmentCountFor(double radiusMm, double sweepRadians, bool wholeTurn);

    // Where segment `index` (from 1) ends; segmentCount gives the arc's end exactly.
    [[nodiscard]] glm::vec3 pointAt(int index) const;

    int segmentCount = 1;

private:
    glm::dvec3 start_{0.0};
    glm::dvec3 end_{0.0};
    glm::dvec3 centre_{0.0};
    double sweepRadians_ = 0.0; // signed: positive counter-clockwise
    bool foundCircle_ = false;
};

} // namespace stratavue
