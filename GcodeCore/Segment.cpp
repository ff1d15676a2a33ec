#include "GcodeCore/Segment.h"

#include <cmath>

namespace stratavue {

float Segment::length() const
{
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float dz = to.z - from.z;
    return std::sqrt((dx * dx + dy * dy) + dz * dz);
}

Seconds Segment::duration() const
{
    if (!(feedrate > 0.0f)) {
        return Seconds{0.0};
    }
    return Seconds{double(length()) / double(feedrate) * 60.0};
}

} // namespace stratavue
