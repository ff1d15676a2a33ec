/*
 * Works out how long a move takes from its length and feed rate.
 */
#include "GcodeCore/Segment.h"

#include <cmath>

namespace stratavue {

Seconds Segment::duration() const
{
    // Negated so that a NaN feed rate gives zero too.
    if (!(feedrate > 0.0f)) {
        return Seconds{0.0};
    }
    return Seconds{double(length()) / double(feedrate) * 60.0};
}

} // namespace stratavue
