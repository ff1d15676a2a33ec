/*
 * Turns an arc into points in three steps: find the centre from the offsets or the radius, measure
 * the sweep in the direction of travel, then step equal angles around the circle while Z moves
 * linearly. Geometry that gives no usable circle yields the end point alone, so the output is
 * never empty.
 */
#include "GcodeCore/ArcTessellator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace stratavue {

namespace {
constexpr double chordTolerance = 0.02; // mm
constexpr double tinyLength = 1e-9;     // mm
constexpr double fullTurn = 2.0 * std::numbers::pi;
constexpr int maximumSmallPieces = 8;
} // namespace

int ArcTessellator::pieceCount(double radius, double sweep)
{
    if (radius > chordTolerance) {
        const double c = std::clamp(1.0 - chordTolerance / radius, -1.0, 1.0);
        // A chord spanning an angle s strays r(1 - cos(s/2)) from the circle; solving for the
        // tolerance gives the step. With radius 10, acos(0.998) is about 0.0633, so a full turn
        // takes ceil(6.283 / 0.1265) = 50 pieces.
        const double step = 2.0 * std::acos(c);
        if (step <= tinyLength) {
            return maximumPieces;
        }
        const double n = std::max(1.0, std::ceil(sweep / step));
        return n < double(maximumPieces) ? int(n) : maximumPieces;
    }
    const double n = std::max(1.0, std::floor(sweep / 0.4) + 1.0);
    if (!(n < double(maximumSmallPieces))) { // also catches NaN
        return maximumSmallPieces;
    }
    return int(n);
}

std::vector<glm::dvec3> ArcTessellator::points(const Arc& arc)
{
    std::vector<glm::dvec3> out;
    points(arc, out);
    return out;
}

void ArcTessellator::points(const Arc& arc, std::vector<glm::dvec3>& out)
{
    out.clear();
    const auto fallBack = [&] { out.push_back(arc.end); };

    const double dx = arc.end.x - arc.start.x;
    const double dy = arc.end.y - arc.start.y;
    const double chord = std::hypot(dx, dy);

    double centreX = 0.0;
    double centreY = 0.0;
    if (arc.offsetAbsent) {
        if (!arc.hasRadius || arc.r == 0.0 || chord <= tinyLength || chord / 2.0 > std::abs(arc.r)) {
            return fallBack();
        }
        double h = std::sqrt(arc.r * arc.r - (chord / 2.0) * (chord / 2.0));
        // A positive h puts the centre left of the chord, which a counter-clockwise arc of at most
        // half a turn needs; a negative radius asks for the longer arc and so flips the side.
        const bool keepSign = (!arc.clockwise && arc.r > 0.0) || (arc.clockwise && arc.r < 0.0);
        if (!keepSign) {
            h = -h;
        }
        centreX = (arc.start.x + arc.end.x) / 2.0 + h * -dy / chord;
        centreY = (arc.start.y + arc.end.y) / 2.0 + h * dx / chord;
    } else {
        if (arc.i == 0.0 && arc.j == 0.0) {
            return fallBack();
        }
        centreX = arc.start.x + arc.i;
        centreY = arc.start.y + arc.j;
    }

    const double radius = std::hypot(arc.start.x - centreX, arc.start.y - centreY);
    if (!std::isfinite(radius) || radius <= tinyLength) {
        return fallBack();
    }

    const double a0 = std::atan2(arc.start.y - centreY, arc.start.x - centreX);
    double sweep = fullTurn;
    if (!(chord < tinyLength)) {
        const double a1 = std::atan2(arc.end.y - centreY, arc.end.x - centreX);
        sweep = arc.clockwise ? a0 - a1 : a1 - a0;
        // atan2 jumps at half a turn: counter-clockwise from 170 to -170 degrees gives -340, and
        // one added turn makes it 20.
        while (sweep <= 0.0) {
            sweep += fullTurn;
        }
        while (sweep > fullTurn) {
            sweep -= fullTurn;
        }
    }

    const int n = pieceCount(radius, sweep);
    out.reserve(std::size_t(n));
    for (int index = 1; index <= n; ++index) {
        const double t = double(index) / double(n);
        const double angle = arc.clockwise ? a0 - t * sweep : a0 + t * sweep;
        out.emplace_back(centreX + radius * std::cos(angle), centreY + radius * std::sin(angle),
                         arc.start.z + (arc.end.z - arc.start.z) * t);
    }
    // Rounding, or an end not quite on the circle, would otherwise leave the last point off the
    // programmed end.
    out.back() = arc.end;
}

} // namespace stratavue
