/*
 * Converts between pointer positions, timeline fractions and layer indexes. The knob's centre
 * travels from half a knob inside one end to half a knob inside the other, so knobCentre and
 * fractionAt undo each other for fractions from 0 to 1.
 */
#include "Stratavue/Timeline/TimelineGeometry.h"

#include <algorithm>
#include <cmath>

namespace stratavue::TimelineGeometry {

// The floor of 1 keeps later divisions by this width away from zero when the slider is no wider
// than its knob.
double trackWidth(double width, double knob) { return std::max(1.0, width - knob); }

double knobCentre(double fraction, double trackWidth, double knob) { return knob / 2 + fraction * trackWidth; }

double fractionAt(double x, double trackWidth, double knob)
{
    return std::clamp((x - knob / 2) / trackWidth, 0.0, 1.0);
}

double fineFactor(double verticalTranslation)
{
    const double distance = std::abs(verticalTranslation);
    return distance > fineScrubDistance ? fineScrubDistance / distance : 1.0;
}

double dragPosition(double origin, double horizontalTranslation, double verticalTranslation, double trackWidth)
{
    // Moving 100 along a track of 400 while 48 away vertically gives 0.25 × 0.5 = 0.125.
    const double travel = horizontalTranslation / trackWidth * fineFactor(verticalTranslation);
    return std::clamp(origin + travel, 0.0, 1.0);
}

int uniformLayerIndex(double fraction, int layerCount)
{
    const double last = std::max(layerCount - 1, 0);
    const double index = std::round(fraction * last);
    // A host may hand in any position; keep the conversion defined.
    if (!std::isfinite(index))
        return 0;
    // Clamping comes before the cast because converting a double outside the int range is
    // undefined.
    return static_cast<int>(std::clamp(index, -1e9, 1e9));
}

double keyStep(int layerCount) { return 1.0 / std::max(layerCount - 1, 1); }

double steppedPosition(double position, double step, int direction)
{
    return std::clamp(position + step * direction, 0.0, 1.0);
}

double tickLeft(int index, int count, double width, double knob)
{
    const double span = std::max(1.0, width - knob);
    return knob / 2 + span * index / std::max(count - 1, 1);
}

double bubbleLeft(double bubbleWidth, double fraction, double trackWidth, double knob)
{
    const double centre = knobCentre(fraction, trackWidth, knob);
    const double left = std::max(centre - bubbleWidth / 2, -bubbleOverhang);
    // For a bubble of 60 on a track of 400, left stays between -8 and 366.
    return std::min(left, trackWidth + knob - bubbleWidth + bubbleOverhang);
}

} // namespace stratavue::TimelineGeometry
