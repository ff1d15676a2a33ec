/*
 * Pins down how circular arcs are cut into straight pieces and how parsed moves turn into
 * segments, retractions, filament totals and bounds. The first tests call the tessellator and the
 * extrusion tracker directly with hand-built input. The later ones parse short G-code texts, so
 * that splitting, extrusion accounting and segment kinds are checked together. The expected
 * numbers depend on each other: the 13 pieces found for a quarter circle of radius 10 return as 13
 * arc segments in a parsed job.
 */
#include "GcodeCore/ArcTessellator.h"
#include "GcodeCore/ExtrusionTracker.h"

#include "GcodeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace stratavue;
using namespace stratavue::testing;

namespace {
// Builds an arc in centre-offset form, where i and j are measured from the start point. Clearing
// offsetAbsent marks the offset as given, which lets a case pass I0 J0 as distinct from no offset
// at all.
ArcTessellator::Arc offsetArc(glm::dvec3 start, glm::dvec3 end, double i, double j, bool clockwise)
{
    ArcTessellator::Arc arc;
    arc.start = start;
    arc.end = end;
    arc.i = i;
    arc.j = j;
    arc.offsetAbsent = false;
    arc.clockwise = clockwise;
    return arc;
}
} // namespace

// The centre is (0, 10) + (0, -10), the origin. A piece may turn 2·acos(0.998), about 0.1265 rad,
// which keeps its middle within 0.2 % of the radius, here 0.02 mm. A quarter turn of 1.5708 rad
// needs 12.4 such pieces, rounded up to 13. The start is not among the points, so there are as
// many points as pieces, and the last must equal the end exactly.
TEST(ArcTessellator, QuarterCircleStaysWithinTolerance)
{
    const auto points = ArcTessellator::points(offsetArc({0, 10, 0}, {10, 0, 0}, 0, -10, true));
    const int expected = int(std::ceil((std::numbers::pi / 2) / (2 * std::acos(0.998))));
    ASSERT_EQ(expected, 13);
    ASSERT_EQ(points.size(), 13u);
    EXPECT_EQ(points.back(), glm::dvec3(10, 0, 0));
    for (const auto& p : points) {
        EXPECT_NEAR(std::hypot(p.x, p.y), 10.0, 1e-9);
        EXPECT_GE(p.x, -1e-9) << "clockwise from (0, 10) runs through the first quadrant";
        EXPECT_GE(p.y, -1e-9);
    }
}

// An arc whose circle cannot be determined yields its end point alone, so the move still arrives
// where the G-code says.
TEST(ArcTessellator, DegenerateArcsBecomeStraightMoves)
{
    struct Case {
        const char* name;
        ArcTessellator::Arc arc;
    };
    ArcTessellator::Arc noCentre;
    noCentre.start = {0, 0, 0};
    noCentre.end = {5, 0, 0};
    // The chord is 5 mm long, but a circle of radius 2 spans at most 4 mm, so none passes through
    // both ends.
    ArcTessellator::Arc tooShortRadius = noCentre;
    tooShortRadius.hasRadius = true;
    tooShortRadius.r = 2.0;
    ArcTessellator::Arc zeroRadius = noCentre;
    zeroRadius.hasRadius = true;
    const Case cases[] = {
        {"neither I, J nor R", noCentre},
        {"I0 J0", offsetArc({0, 0, 0}, {5, 0, 0}, 0, 0, true)},
        {"chord longer than 2R", tooShortRadius},
        {"R0", zeroRadius},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto points = ArcTessellator::points(c.arc);
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(points[0], c.arc.end);
    }
}

// With a centre offset, equal start and end mean a whole turn, not an empty move. The centre is
// the origin, so the point halfway through the list lies near (-10, 0); the 0.5 mm margin allows
// for it falling a piece beyond the exact half turn.
TEST(ArcTessellator, CoincidentEndsMakeAFullCircle)
{
    const auto points = ArcTessellator::points(offsetArc({10, 0, 0}, {10, 0, 0}, -10, 0, false));
    const int expected = ArcTessellator::pieceCount(10.0, 2 * std::numbers::pi);
    ASSERT_EQ(int(points.size()), expected);
    EXPECT_GT(expected, 40);
    EXPECT_NEAR(points[points.size() / 2].x, -10.0, 0.5);
}

// Chord and radius are both 10, so the two candidate arcs sweep 60 and 300 degrees. A positive R
// takes the short one, centred at (5, 8.66) and reaching down to y = -1.34; a negative R takes the
// long one, centred at (5, -8.66) and reaching down to about -18.66.
TEST(ArcTessellator, RadiusSignChoosesTheShortOrLongArc)
{
    ArcTessellator::Arc arc;
    arc.start = {0, 0, 0};
    arc.end = {10, 0, 0};
    arc.hasRadius = true;
    arc.clockwise = false;
    arc.r = 10.0;
    const auto shortArc = ArcTessellator::points(arc);
    arc.r = -10.0;
    const auto longArc = ArcTessellator::points(arc);
    EXPECT_LT(shortArc.size(), longArc.size());
    // Counter-clockwise from (0,0) to (10,0): the short arc dips below the chord.
    EXPECT_LT(shortArc[shortArc.size() / 2].y, 0.0);
    EXPECT_LT(longArc[longArc.size() / 2].y, 0.0);
    EXPECT_LT(longArc[longArc.size() / 2].y, shortArc[shortArc.size() / 2].y);
}

// Height must rise with every piece, making a helix, and end on exactly 1.0 without rounding
// residue.
TEST(ArcTessellator, InterpolatesHeight)
{
    const auto points = ArcTessellator::points(offsetArc({0, 10, 0}, {10, 0, 1}, 0, -10, true));
    for (std::size_t k = 1; k < points.size(); ++k) {
        EXPECT_GT(points[k].z, points[k - 1].z);
    }
    EXPECT_EQ(points.back().z, 1.0);
}

// Covers the limits of the count: at a tiny radius a full turn gets no more pieces than a half
// turn, a huge radius stops at 2,048, and a radius that is not a number still gives a usable
// count.
TEST(ArcTessellator, PieceCounts)
{
    struct Case {
        const char* name;
        double radius;
        double sweep;
        int pieces;
    };
    const Case cases[] = {
        {"tiny radius, half turn", 0.01, std::numbers::pi, 8},
        {"tiny radius, full turn", 0.01, 2 * std::numbers::pi, 8},
        {"tiny radius, small sweep", 0.01, 0.1, 1},
        {"quarter of radius 10", 10.0, std::numbers::pi / 2, 13},
        {"huge radius", 1e12, 1.0, 2'048},
        {"radius not a number", std::nan(""), 1.0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ArcTessellator::pieceCount(c.radius, c.sweep), c.pieces);
    }
}

// An outcome holds the deposited length, then the retracted length. After retracting 1.0, feeding
// 0.4 leaves 0.6 outstanding; the next 1.0 first refills that 0.6 and deposits the remaining 0.4.
// A NaN or zero step changes neither total.
TEST(ExtrusionTracker, RefillingARetractionDepositsNothing)
{
    ExtrusionTracker tracker;
    EXPECT_EQ(tracker.consume(-1.0), (ExtrusionTracker::Outcome{0.0, 1.0}));
    EXPECT_EQ(tracker.consume(0.4), (ExtrusionTracker::Outcome{0.0, 0.0}));
    EXPECT_EQ(tracker.consume(1.0), (ExtrusionTracker::Outcome{0.4, 0.0}));
    EXPECT_EQ(tracker.consume(std::nan("")), (ExtrusionTracker::Outcome{}));
    EXPECT_EQ(tracker.consume(0.0), (ExtrusionTracker::Outcome{}));
    EXPECT_DOUBLE_EQ(tracker.totalDeposited, 0.4);
    EXPECT_DOUBLE_EQ(tracker.outstandingRetraction, 0.0);
}

// Segment 0 is the travel to the arc's start, hence 1 + 13 segments and a loop from 1. E1.3 over
// 13 equal pieces gives 0.1 each. The pieces share the source line of their G2, and the warning
// counts arcs, not pieces.
TEST(MoveEmission, ArcSharesExtrusionByPieceLength)
{
    const auto job = parseText("G1 X0 Y10 F1200\n;TYPE:External perimeter\nG2 X10 Y0 I0 J-10 E1.3\n");
    const auto segments = allSegments(job);
    ASSERT_EQ(segments.size(), 14u);
    for (std::size_t k = 1; k < segments.size(); ++k) {
        EXPECT_EQ(segments[k].kind, SegmentKind::perimeterOuter);
        EXPECT_NEAR(segments[k].extrusion, 0.1, 1e-6);
        EXPECT_EQ(segments[k].sourceLine, 3);
    }
    EXPECT_EQ(segments.back().to, glm::vec3(10, 0, 0));
    EXPECT_NEAR(job.filamentLength, 1.3, 1e-9);
    ASSERT_NE(findWarning(job, ParseWarning::Code::arcsTessellated), nullptr);
    EXPECT_EQ(findWarning(job, ParseWarning::Code::arcsTessellated)->count(), 1);
}

// E is absolute here: the first move deposits 1, the arc takes E from 1 to 2 and the last move
// deposits 1 more. If the arc left E at 1, the last move would deposit 2 and the total would be 3.
TEST(MoveEmission, ZeroLengthArcMovesTheExtruderOnly)
{
    // R form with coincident ends falls back to a straight move of length 0.
    const auto job = parseText("G1 X5 Y5 F1200 E1\nG2 X5 Y5 R3 E2\nG1 X6 E3\n");
    const auto segments = allSegments(job);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_NEAR(job.filamentLength, 2.0, 1e-9) << "the arc's E moved but deposited nothing";
}

// With absolute E, going from 10 to 9 retracts 1 mm at X1. The move to X2 merely refills it, so it
// counts as travel; the move to X3 deposits 1, giving 10 + 1 = 11. Its kind is unknown because no
// TYPE comment came before it.
TEST(MoveEmission, RetractionsAndTheirRefill)
{
    const auto job = parseText("M82\nG1 X1 E10 F1200\nG1 E9\nG1 X2 E10\nG1 X3 E11\n");
    const auto retractions = allRetractions(job);
    ASSERT_EQ(retractions.size(), 1u);
    EXPECT_FLOAT_EQ(retractions[0].length, 1.0f);
    EXPECT_EQ(retractions[0].position, glm::vec3(1, 0, 0));
    const auto segments = allSegments(job);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[1].kind, SegmentKind::travel);
    EXPECT_FLOAT_EQ(segments[1].extrusion, 0.0f);
    EXPECT_EQ(segments[2].kind, SegmentKind::unknown);
    EXPECT_FLOAT_EQ(segments[2].extrusion, 1.0f);
    EXPECT_NEAR(job.filamentLength, 11.0, 1e-9);
}

// A retraction spread over a move is not listed, yet its 0.8 mm must still be refilled before
// anything is deposited: 1 + 0.5 = 1.5.
TEST(MoveEmission, RetractionWhileMovingLeavesNoRecord)
{
    const auto job = parseText("M83\nG1 X1 E1 F1200\nG1 X6 E-.8\nG1 X7 E.8\nG1 X8 E.5\n");
    EXPECT_TRUE(allRetractions(job).empty());
    const auto segments = allSegments(job);
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(segments[1].kind, SegmentKind::travel);
    EXPECT_EQ(segments[2].kind, SegmentKind::travel) << "refilling the wipe's retraction";
    EXPECT_NEAR(job.filamentLength, 1.5, 1e-9);
}

TEST(MoveEmission, TinyMoves)
{
    // 5e-7 mm counts as standing still for a retraction; 5e-10 mm leaves no segment.
    const auto job = parseText("G1 X1 E1 F1200\nG1 X1.0000005 E.5\nG1 X1.0000005005\nG1 X2 E2\n");
    EXPECT_EQ(allRetractions(job).size(), 1u);
    const auto segments = allSegments(job);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[1].sourceLine, 2);
    EXPECT_EQ(segments[2].sourceLine, 4);
}

// The feed rate is modal: a line with F alone changes it for the moves that follow.
TEST(MoveEmission, FeedRateOnlyLineEmitsNothing)
{
    const auto job = parseText("G1 X1 E1 F600\nG1 F3000\nG1 X2 E2\n");
    const auto segments = allSegments(job);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_FLOAT_EQ(segments[1].feedrate, 3000.0f);
}

// The box starts at (0, 0, 0.2), where the perimeter move begins, not at the far skirt, tower or
// custom points. The purge length of 1 is the tower's step from E1 to E2.
TEST(MoveEmission, BoundsLeaveOutSkirtPrimeTowerAndUnknown)
{
    const auto job = parseText(";TYPE:Skirt\nG1 X-50 Y-50 E1 F600\n;TYPE:Wipe tower\nG1 X200 Y200 E2\n"
                               ";TYPE:Custom\nG1 X-60 Y0 E3\nG1 X0 Y0 Z0.2\n;TYPE:Perimeter\nG1 X10 Y10 E4\n");
    EXPECT_EQ(job.bounds.min, glm::vec3(0, 0, 0.2f));
    EXPECT_EQ(job.bounds.max, glm::vec3(10, 10, 0.2f));
    EXPECT_EQ(job.usedTools, std::vector<int>{0});
    EXPECT_NEAR(job.purgeFilamentLength, 1.0, 1e-9);

    // With nothing but skirt deposited, the bounds fall back to the skirt, including the point its
    // move starts from.
    const auto skirtOnly = parseText(";TYPE:Skirt\nG1 X5 Y5 E1 F600\n");
    EXPECT_EQ(skirtOnly.bounds.min, glm::vec3(0, 0, 0));
    EXPECT_EQ(skirtOnly.bounds.max, glm::vec3(5, 5, 0));

    // Nothing deposited: the part has no box, the scene frames the moves.
    const auto travelOnly = parseText("G1 X5 Y5 F600\n");
    EXPECT_TRUE(travelOnly.partBounds.isEmpty());
    EXPECT_EQ(travelOnly.bounds.min, glm::vec3(0, 0, 0));
    EXPECT_EQ(travelOnly.bounds.max, glm::vec3(5, 5, 0));
}
