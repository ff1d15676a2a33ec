/*
 * Turns a cut given as a share of the print into a plane in millimetres, and converts axes to and
 * from their text names.
 */
#include "GcodeRender/SectionCut.h"

namespace stratavue {

std::optional<SectionCut::Resolved> SectionCut::resolve(const BoundingBox& bounds) const
{
    if (!isEnabled || bounds.isEmpty()) {
        return std::nullopt;
    }
    const int component = axis == Axis::x ? 0 : 1;
    const float lo = bounds.min[component];
    const float hi = bounds.max[component];
    // Written as a negation so that NaN bounds are refused along with a zero extent.
    if (!(lo < hi)) {
        return std::nullopt;
    }
    float f = fraction;
    if (f <= 0.0f) {
        f = 0.0f;
    } else if (f > 1.0f) {
        // NaN fails both comparisons above, so it reaches the last branch and becomes 0. With
        // bounds 20 to 220, a fraction of 0.25 puts the plane at 20 + 200 × 0.25 = 70.
        f = 1.0f;
    } else if (!(f == f)) {
        f = 0.0f;
    }
    return Resolved{axis, lo + (hi - lo) * f, keepsLowerSide};
}

std::string_view toString(SectionCut::Axis axis) { return axis == SectionCut::Axis::x ? "x" : "y"; }

std::optional<SectionCut::Axis> sectionCutAxisFromString(std::string_view text)
{
    if (text == "x") {
        return SectionCut::Axis::x;
    }
    if (text == "y") {
        return SectionCut::Axis::y;
    }
    return std::nullopt;
}

} // namespace stratavue
