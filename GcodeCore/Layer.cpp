/*
 * Derives a layer's moving time and its range of extrusion feed rates, each in one pass over the
 * segments.
 */
#include "GcodeCore/Layer.h"

#include <algorithm>

namespace stratavue {

Seconds Layer::duration() const
{
    Seconds total{0.0};
    for (const Segment& segment : segments) {
        total += segment.duration();
    }
    return total;
}

std::optional<FeedrateRange> Layer::extrusionFeedrateRange() const
{
    std::optional<FeedrateRange> range;
    for (const Segment& segment : segments) {
        // The negated comparison drops NaN feed rates along with zero and negative ones, so they
        // never reach min and max.
        if (segment.kind == SegmentKind::travel || !(segment.feedrate > 0.0f)) {
            continue;
        }
        if (!range) {
            range = FeedrateRange{segment.feedrate, segment.feedrate};
        } else {
            range->lowerBound = std::min(range->lowerBound, segment.feedrate);
            range->upperBound = std::max(range->upperBound, segment.feedrate);
        }
    }
    return range;
}

} // namespace stratavue
