#include "GcodeCore/MarlinArc.h"

#include <glm/vec2.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>

namespace stratavue {

namespace {

constexpr double fullTurn = 2.0 * std::numbers::pi;
// The drawn points are single floats: a count that lands within a millionth of a whole number is
// that whole number, not the next one.
constexpr double countSlack = 1e-6;
// Marlin counts its segments in 16 bits.
constexpr int mostSegments = std::numeric_limits<std::uint16_t>::max();
// Marlin takes an arc that ends where it starts, to a millionth of a millimetre, for a whole turn;
// the reader's single floats hold a position to about this.
constexpr double sameEndMm = 1e-5;

// The centre of the circle through three points of the plane; none when they lie on a line.
std::optional<glm::dvec2> centreThrough(glm::dvec2 a, glm::dvec2 b, glm::dvec2 c)
{
    const glm::dvec2 ab = b - a;
    const glm::dvec2 ac = c - a;
    const double twiceArea = 2.0 * (ab.x * ac.y - ab.y * ac.x);
    const double abSquared = ab.x * ab.x + ab.y * ab.y;
    const double acSquared = ac.x * ac.x + ac.y * ac.y;
    if (!(std::abs(twiceArea) > 1e-12 * std::max(abSquared, acSquared))) {
        return std::nullopt;
    }
    const glm::dvec2 offset{(ac.y * abSquared - ab.y * acSquared) / twiceArea,
                            (ab.x * acSquared - ac.x * abSquared) / twiceArea};
    return a + offset;
}

double cross(glm::dvec2 a, glm::dvec2 b) { return a.x * b.y - a.y * b.x; }

} // namespace

int MarlinArc::segmentCountFor(double radiusMm, double sweepRadians, bool wholeTurn)
{
    const double lengthMm = radiusMm * sweepRadians;
    if (!(lengthMm > 0.0) || !std::isfinite(lengthMm)) {
        return 1;
    }
    const double fewest = wholeTurn ? double(minCircleSegments)
                                    : std::ceil(double(minCircleSegments) * sweepRadians / fullTurn - countSlack);
    const double nominal = std::max(std::floor(lengthMm / maxSegmentMm + countSlack), fewest);
    const double nominalMm = lengthMm / nominal;
    double count = nominal;
    if (nominalMm > maxSegmentMm) {
        count = std::ceil(lengthMm / maxSegmentMm - countSlack);
    } else if (nominalMm < minSegmentMm) {
        count = std::max(1.0, std::floor(lengthMm / minSegmentMm + countSlack));
    }
    return int(std::clamp(count, 1.0, double(mostSegments)));
}

MarlinArc::MarlinArc(const SegmentList& segments, std::size_t begin, std::size_t end)
{
    const std::size_t drawn = end - begin;
    start_ = glm::dvec3(segments[begin].from);
    end_ = glm::dvec3(segments[end - 1].to);
    if (drawn < 2) {
        return;
    }
    const auto flat = [](const glm::dvec3& p) { return glm::dvec2(p.x, p.y); };
    const glm::dvec2 start = flat(start_);
    const glm::dvec2 finish = flat(end_);
    const glm::dvec2 chord = finish - start;
    const bool wholeTurn = chord.x * chord.x + chord.y * chord.y < sameEndMm * sameEndMm;
    if (wholeTurn && drawn < 3) {
        return;
    }
    // Three drawn points far apart along the arc fix its circle best.
    const auto drawnPoint = [&](std::size_t piece) { return flat(glm::dvec3(segments[begin + piece - 1].to)); };
    const glm::dvec2 first = drawnPoint(1);
    const auto centre = wholeTurn ? centreThrough(start, drawnPoint(drawn / 3), drawnPoint(2 * drawn / 3))
                                  : centreThrough(start, drawnPoint(drawn / 2), finish);
    if (!centre) {
        return;
    }
    const glm::dvec2 fromCentre = start - *centre;
    const double radius = std::hypot(fromCentre.x, fromCentre.y);
    const bool counterClockwise = cross(fromCentre, first - *centre) > 0.0;
    double sweep = fullTurn;
    if (!wholeTurn) {
        const glm::dvec2 toEnd = finish - *centre;
        sweep = std::atan2(cross(fromCentre, toEnd), fromCentre.x * toEnd.x + fromCentre.y * toEnd.y);
        if (counterClockwise && sweep <= 0.0) {
            sweep += fullTurn;
        } else if (!counterClockwise && sweep >= 0.0) {
            sweep -= fullTurn;
        }
        sweep = std::abs(sweep);
    }
    if (!std::isfinite(radius) || !(radius > 0.0) || !std::isfinite(sweep)) {
        return;
    }
    centre_ = glm::dvec3(*centre, 0.0);
    sweepRadians_ = counterClockwise ? sweep : -sweep;
    segmentCount = segmentCountFor(radius, sweep, wholeTurn);
    foundCircle_ = true;
}

glm::vec3 MarlinArc::pointAt(int index) const
{
    if (index >= segmentCount) {
        return glm::vec3(end_);
    }
    const double share = double(index) / double(segmentCount);
    const double angle = sweepRadians_ * share;
    const double dx = start_.x - centre_.x;
    const double dy = start_.y - centre_.y;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return glm::vec3(
        glm::dvec3(centre_.x + dx * c - dy * s, centre_.y + dx * s + dy * c, start_.z + (end_.z - start_.z) * share));
}

} // namespace stratavue
