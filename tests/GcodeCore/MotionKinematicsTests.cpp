/*
 * Checks the planner's timing against values worked out by hand from the trapezoidal speed
 * profile: ramp up, cruise, ramp down. The helpers build small jobs from segments, limit changes
 * and motion events, and a test runs them through the schedule and compares the total, the layer
 * times or the times by kind. Later tests move from exact arithmetic to invariants over a large
 * random job, where no closed form is at hand. Positions are in mm and feed rates in mm/min, while
 * the expected values are worked out in mm/s and seconds.
 */
#include "GcodeCore/MotionKinematics.h"
#include "GcodeCore/PrintJob.h"
#include "tests/support/JobFactory.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <limits>
#include <random>

using namespace stratavue;

namespace {

// Takes the feed rate before the kind, the reverse of the factory's order, so that most calls can
// leave the kind out. The default kind is travel, which matters wherever a firmware keeps a
// separate travel acceleration.
Segment move(glm::vec3 from, glm::vec3 to, float feedrate, SegmentKind kind = SegmentKind::travel)
{
    return test::moveBetween(from, to, kind, feedrate);
}

Layer layerOf(int id, std::vector<Segment> segments) { return test::layerAt(id, 0.0, std::move(segments)); }

// Klipper's limits from the start of the file: corners at `corner` mm/s, no cap on a move's cruise
// beyond its acceleration (a minimum cruise ratio of 0).
LimitChange klipper(double acceleration, double corner = 5.0, std::int64_t ordinal = 0)
{
    LimitChange change;
    // An ordinal counts the segments that stand before the change: 0 applies from the start, 1
    // from between the first and the second segment.
    change.ordinal = ordinal;
    change.dialect = LimitChange::Dialect::klipper;
    change.limits.printingAcceleration = acceleration;
    // Equal to the full acceleration so that a short move may peak at √(acceleration × length).
    // Left unset, half the acceleration would lower that peak and the plain ramp sums below would
    // no longer hold.
    change.limits.accelerationToDeceleration = acceleration;
    change.limits.minimumCruiseRatio = 0.0;
    change.limits.squareCornerVelocity = corner;
    return change;
}

PrintJob jobOf(std::vector<Layer> layers, std::vector<LimitChange> changes = {}, std::vector<MotionEvent> events = {},
               MachineLimits declared = {})
{
    PrintJob job = test::jobOfLayers(std::move(layers));
    job.limitChanges = std::move(changes);
    job.motionEvents = std::move(events);
    job.declaredLimits.machine = declared;
    // The dialect the file's own commands speak, as the reader decides it.
    for (const LimitChange& change : job.limitChanges) {
        // A change is Marlin's unless it says otherwise, so it is no evidence of the file's
        // dialect and leaves the job's own value standing. Among several others, the last one
        // decides.
        if (change.dialect != LimitChange::Dialect::marlin) {
            job.firmwareDialect = change.dialect;
        }
    }
    // Runs after the loop, so a declared square corner velocity makes the job Klipper's even
    // without a single limit change, whatever dialect the changes named.
    if (declared.squareCornerVelocity) {
        job.firmwareDialect = FirmwareDialect::klipper;
    }
    return job;
}

double planned(const PrintJob& job, double printer = 2500.0)
{
    // The printer's acceleration is the last resort: it counts only where neither the job's
    // changes nor its declared limits give one.
    return MotionKinematics::schedule(job, MotionKinematics::Limits(printer)).total.count();
}

// Time of a move of `lengthMm` cruising at `cruise`, entered at `entry` and left at `exit` (mm/s),
// under `accel` (mm/s²).
double trapezoid(double lengthMm, double cruise, double entry, double exit, double accel)
{
    // Distance covered while the speed changes, from v² = u² + 2·a·s. The move must be at least as
    // long as both ramps together, or the cruise term below turns negative. For 100 mm at 100 mm/s
    // from rest to rest under 1000 mm/s², each ramp takes 5 mm and 0.1 s, and the remaining 90 mm
    // take 0.9 s: 1.1 s in all.
    const double up = (cruise * cruise - entry * entry) / (2 * accel);
    const double down = (cruise * cruise - exit * exit) / (2 * accel);
    return (cruise - entry) / accel + (cruise - exit) / accel + (lengthMm - up - down) / cruise;
}

MotionEvent extruderMove(std::int64_t ordinal, double amount, float feedrate)
{
    return MotionEvent{ordinal, amount, feedrate, 0.0f, MotionEvent::Kind::extruderMove};
}

MotionEvent dwell(std::int64_t ordinal, double seconds)
{
    return MotionEvent{ordinal, seconds, 0.0f, 0.0f, MotionEvent::Kind::dwell};
}

// A reproducible job of many layers with turns, reversals, skipped moves and speed changes.
std::vector<Layer> randomLayers(std::size_t layerCount, std::size_t segmentsPerLayer, unsigned seed)
{
    // The seed fixes the engine's numbers, but the standard leaves the distributions' algorithms
    // to the library, so the same seed may give another job elsewhere. Tests should rest on
    // properties of the job and not on its exact moves.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> step(-20.0f, 20.0f);
    std::uniform_int_distribution<int> pick(0, 19);
    const float feedrates[] = {0.0f, 600.0f, 1800.0f, 3000.0f, 9000.0f};
    std::vector<Layer> layers;
    for (std::size_t l = 0; l < layerCount; ++l) {
        std::vector<Segment> segments;
        glm::vec3 at{100.0f, 100.0f, 0.2f * float(l + 1)};
        for (std::size_t s = 0; s < segmentsPerLayer; ++s) {
            // One draw settles three things: 0 gives a move of no length, the remainder by the
            // number of kinds gives the kind, and the remainder by 5 gives the feed rate. The
            // draws 0, 5, 10 and 15 therefore have a feed rate of zero. Kinds beyond the twentieth
            // would never be drawn.
            const int choice = pick(random);
            const glm::vec3 to = choice == 0 ? at : at + glm::vec3(step(random), step(random), 0.0f);
            const auto kind = allSegmentKinds[static_cast<std::size_t>(choice) % segmentKindCount];
            Segment segment = move(at, to, feedrates[static_cast<std::size_t>(choice) % 5], kind);
            segment.extrusion = kind == SegmentKind::travel ? 0.0f : 0.03f * segment.length();
            segments.push_back(segment);
            // The path goes on from the end of a move even when its feed rate is zero, so the next
            // segment starts beyond a move that takes no time.
            at = to;
        }
        layers.push_back(layerOf(static_cast<int>(l), std::move(segments)));
    }
    return layers;
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr float f100 = 6000.0f; // 100 mm/s

} // namespace

TEST(MotionKinematics, LimitsFallBackToTheDefaultAcceleration)
{
    // Only a finite acceleration above 1 is kept: 1.5 stays 1.5, while exactly 1 already falls
    // back to 2500. NaN needs its own row because every ordered comparison with it is false, so a
    // check written the wrong way round would let it through.
    struct Case {
        const char* name;
        double given, held;
    };
    const Case cases[] = {
        {"one", 1.0, 2500.0},
        {"zero", 0.0, 2500.0},
        {"negative", -300.0, 2500.0},
        {"nan", std::nan(""), 2500.0},
        {"infinite", inf, 2500.0},
        {"just above one", 1.5, 1.5},
        {"printer value", 4000.0, 4000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MotionKinematics::Limits(c.given).acceleration, c.held);
    }
}

TEST(MotionKinematics, MovesFromRestToRest)
{
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        double acceleration;
        double expected;
    };
    // At 1000 mm/s², 100 mm/s is reached in 0.1 s over 5 mm. A move of 1 mm at 2500 mm/s² peaks at
    // √2500 = 50 mm/s, 0.02 s each way. The reversal makes two separate moves of 50 mm, 0.2 s of
    // ramps and 40 mm of cruise each. In the skipped-moves case the last move starts where the
    // first ended, so the time stays that of one straight 100 mm line.
    const Case cases[] = {
        {"long move reaches its speed", {move({0, 0, 0}, {100, 0, 0}, f100)}, 1000, 0.1 + 0.1 + 90.0 / 100.0},
        {"short move never reaches it", {move({0, 0, 0}, {1, 0, 0}, f100)}, 2500, 2.0 * 50.0 / 2500.0},
        {"collinear moves pass the junction at full speed",
         {move({0, 0, 0}, {50, 0, 0}, f100), move({50, 0, 0}, {100, 0, 0}, f100)},
         1000,
         1.1},
        {"a reversal stops at the junction",
         {move({0, 0, 0}, {50, 0, 0}, f100), move({50, 0, 0}, {0, 0, 0}, f100)},
         1000,
         2.0 * (0.2 + 40.0 / 100.0)},
        {"skipped moves do not break the look-ahead",
         {move({0, 0, 0}, {50, 0, 0}, f100), move({50, 0, 0}, {50, 0, 0}, f100), move({50, 0, 0}, {60, 0, 0}, 0.0f),
          move({60, 0, 0}, {70, 0, 0}, -50.0f), move({50, 0, 0}, {100, 0, 0}, f100)},
         1000,
         1.1},
        // The short moves cannot brake from 100 mm/s: the deceleration starts in the long move.
        {"the backward pass brakes early enough",
         {move({0, 0, 0}, {100, 0, 0}, f100), move({100, 0, 0}, {100.5f, 0, 0}, f100),
          move({100.5f, 0, 0}, {101, 0, 0}, f100)},
         1000,
         0.1 + 0.1 + 91.0 / 100.0},
        {"moves in Z count", {move({0, 0, 0}, {0, 0, 100}, f100)}, 1000, 1.1},
        {"zero length and zero feed rate take no time",
         {move({1, 1, 1}, {1, 1, 1}, f100), move({0, 0, 0}, {5, 0, 0}, 0.0f)},
         1000,
         0.0},
        {"infinite feed rate takes no time",
         {move({0, 0, 0}, {5, 0, 0}, std::numeric_limits<float>::infinity())},
         1000,
         0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(planned(jobOf({layerOf(0, c.segments)}, {klipper(c.acceleration)})), c.expected, 1e-5);
    }
}

TEST(MotionKinematics, CornersByTheFirmwaresModel)
{
    // Both arms are 50 mm long and mirror each other about the corner, so each expected time is
    // twice that of one arm running from the end speed to the corner speed.
    const std::vector<Segment> rightAngle{move({0, 0, 0}, {50, 0, 0}, f100), move({50, 0, 0}, {50, 50, 0}, f100)};
    const double a = 1000.0;

    MachineLimits jerk; // Marlin's classic jerk, 10 mm/s on X and Y: the corner and both ends at 10 mm/s
    jerk.jerkX = 10.0;
    jerk.jerkY = 10.0;
    jerk.printingAcceleration = a;
    // The arms are travel moves, so both accelerations are set alike and the result does not hang
    // on which of them applies.
    jerk.travelAcceleration = a;
    LimitChange deviation; // Marlin's junction deviation of 0.05 mm
    deviation.limits.junctionDeviation = 0.05;
    deviation.limits.printingAcceleration = a;
    deviation.limits.travelAcceleration = a;
    // The corner speed follows v² = a·d·s / (1 − s), where s is the sine of half the angle between
    // the arms, √0.5 for a right angle. Here that is 1000 × 0.05 × 2.414 ≈ 120.7, so about 11
    // mm/s. Unlike with jerk, the path still starts and ends at rest.
    const double deviationCorner = std::sqrt(a * 0.05 * std::sqrt(0.5) / (1.0 - std::sqrt(0.5)));
    LimitChange reprap; // RepRapFirmware's M566 X600 Y600: 10 mm/s
    reprap.dialect = LimitChange::Dialect::reprapFirmware;
    reprap.limits.jerkX = 10.0;
    reprap.limits.jerkY = 10.0;
    reprap.limits.printingAcceleration = a;
    reprap.limits.travelAcceleration = a;

    struct Case {
        const char* name;
        PrintJob job;
        double expected;
    };
    const Case cases[] = {
        {"Klipper passes a square corner at its square-corner velocity",
         jobOf({layerOf(0, rightAngle)}, {klipper(a, 5.0)}), 2.0 * trapezoid(50, 100, 0, 5, a)},
        {"Marlin's jerk", jobOf({layerOf(0, rightAngle)}, {}, {}, jerk), 2.0 * trapezoid(50, 100, 10, 10, a)},
        {"Marlin's junction deviation", jobOf({layerOf(0, rightAngle)}, {deviation}),
         2.0 * trapezoid(50, 100, 0, deviationCorner, a)},
        {"RepRapFirmware's jerk", jobOf({layerOf(0, rightAngle)}, {reprap}), 2.0 * trapezoid(50, 100, 10, 10, a)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(planned(c.job), c.expected, 1e-5);
    }
}

TEST(MotionKinematics, LimitsComeFromTheFileThenTheSlicerThenThePrinter)
{
    const std::vector<Layer> line{layerOf(0, {move({0, 0, 0}, {100, 0, 0}, f100)})};
    MachineLimits klipperDeclared; // a Klipper printer whose slicer declares nothing else
    klipperDeclared.squareCornerVelocity = 5.0;
    MachineLimits declared = klipperDeclared;
    declared.printingAcceleration = 2000.0;
    declared.travelAcceleration = 2000.0;
    MachineLimits slowX = klipperDeclared;
    slowX.maxFeedrateX = 50.0;
    LimitChange file = klipper(500.0);
    // Clearing these two leaves the corner speed to the declared limits and the accel-to-decel to
    // its default, so the file overrides the slicer by its acceleration alone. Even a cap at half
    // of 500 would allow a peak of √(250 × 100) ≈ 158 mm/s on this line, above its 100 mm/s.
    file.limits.squareCornerVelocity.reset();
    file.limits.accelerationToDeceleration.reset();
    LimitChange axis; // M201 X100
    // The axis limit has to hold against the higher acceleration of 1000 that follows it in the
    // job. At 100 mm/s² the line needs 50 mm to reach 100 mm/s and 50 mm to stop, so it just
    // touches its speed and takes 2 s.
    axis.limits.maxAccelerationX = 100.0;

    struct Case {
        const char* name;
        PrintJob job;
        double printer;
        double expected;
    };
    // The cases share one 100 mm line along X, so an X limit acts on it in full. Held to 50 mm/s,
    // the ramps take 1.25 mm and 0.05 s each and the other 97.5 mm take 1.95 s: 2.05 s in all.
    const Case cases[] = {
        {"the printer's acceleration when nothing is declared", jobOf(line, {}, {}, klipperDeclared), 1000,
         trapezoid(100, 100, 0, 0, 1000)},
        {"the slicer's over the printer's", jobOf(line, {}, {}, declared), 1000, trapezoid(100, 100, 0, 0, 2000)},
        // Klipper's accel-to-decel of half the acceleration caps nothing on a long move.
        {"the file's over the slicer's", jobOf(line, {file}, {}, declared), 1000, trapezoid(100, 100, 0, 0, 500)},
        {"a maximum feed rate per axis", jobOf(line, {}, {}, slowX), 1000, trapezoid(100, 50, 0, 0, 1000)},
        {"a maximum acceleration per axis", jobOf(line, {axis, klipper(1000.0)}), 1000, trapezoid(100, 100, 0, 0, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(planned(c.job, c.printer), c.expected, 1e-5);
    }
}

TEST(MotionKinematics, ExtruderMovesDwellsAndChangesStandWhereTheFilePutsThem)
{
    const std::vector<Layer> twoMoves{
        layerOf(0, {move({0, 0, 0}, {50, 0, 0}, f100), move({50, 0, 0}, {100, 0, 0}, f100)})};
    // Long enough for either move to reach 100 mm/s from rest and stop again under both
    // accelerations, which lets each be timed as a trapezoid of its own.
    const std::vector<Layer> twoLongMoves{
        layerOf(0, {move({0, 0, 0}, {100, 0, 0}, f100), move({100, 0, 0}, {200, 0, 0}, f100)})};
    LimitChange extruder = klipper(1000.0);
    extruder.limits.retractAcceleration = 1000.0;
    extruder.limits.maxFeedrateE = 25.0;
    // The ramps cover 0.3125 mm each in 0.025 s, and the remaining 0.375 mm at 25 mm/s take 0.015
    // s: 0.065 s in all.
    const double retraction = trapezoid(1.0, 25.0, 0, 0, 1000.0); // F2100 held to 25 mm/s

    struct Case {
        const char* name;
        PrintJob job;
        double expected;
    };
    // Without an event the two 50 mm moves run through in 1.1 s; a stop between them makes it 2 ×
    // 0.6 s. In the acceleration case the dwell forces that stop, so the moves take 1.1 s and 1.05
    // s on either side of the 0.5 s. An event with ordinal 2 stands after both moves, so it adds
    // its time without breaking the line.
    const Case cases[] = {
        {"a retraction between two moves stops them and takes its own time",
         jobOf(twoMoves, {extruder}, {extruderMove(1, -1.0, 2100.0f)}), 2.0 * (0.2 + 0.4) + retraction},
        {"a dwell stops the machine and counts", jobOf(twoMoves, {klipper(1000.0)}, {dwell(1, 2.0)}),
         2.0 * (0.2 + 0.4) + 2.0},
        {"a change of acceleration takes effect where it stands",
         jobOf(twoLongMoves, {klipper(1000.0), klipper(2000.0, 5.0, 1)}, {dwell(1, 0.5)}),
         trapezoid(100, 100, 0, 0, 1000) + 0.5 + trapezoid(100, 100, 0, 0, 2000)},
        {"a trailing dwell counts", jobOf(twoMoves, {klipper(1000.0)}, {dwell(2, 3.0)}), 1.1 + 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(planned(c.job), c.expected, 1e-5);
    }
}

TEST(MotionKinematics, TheLookAheadCrossesLayers)
{
    // The same straight line split over two layers is passed at full speed.
    const PrintJob job = jobOf({layerOf(0, {move({0, 0, 0}, {50, 0, 0}, 6000.0f, SegmentKind::travel)}),
                                layerOf(1, {move({50, 0, 0}, {100, 0, 0}, 6000.0f, SegmentKind::perimeterOuter)})},
                               {klipper(1000.0)});
    const auto result = MotionKinematics::schedule(job);
    ASSERT_EQ(result.layerDurations.size(), 2u);
    // Each layer holds one ramp of 0.1 s over 5 mm and 45 mm of cruise. A stop at the layer
    // boundary would add a second ramp and give 0.6 s.
    EXPECT_NEAR(result.layerDurations[0].count(), 0.1 + 45.0 / 100.0, 1e-6);
    EXPECT_NEAR(result.layerDurations[1].count(), 0.1 + 45.0 / 100.0, 1e-6);
    ASSERT_EQ(result.byKind.size(), 2u);
    // Exact equality is right here because each layer holds a single move of a kind found in no
    // other layer.
    EXPECT_EQ(result.byKind.at(SegmentKind::travel), result.layerDurations[0]);
    EXPECT_EQ(result.byKind.at(SegmentKind::perimeterOuter), result.layerDurations[1]);
    EXPECT_EQ(result.total.count(), result.layerDurations[0].count() + result.layerDurations[1].count());

    // A corner between two layers is taken as within one, and a short last move of a layer slows
    // the move before it for the corner after it.
    const double a = 1000.0;
    const PrintJob corner =
        jobOf({layerOf(0, {move({0, 0, 0}, {50, 0, 0}, f100)}), layerOf(1, {move({50, 0, 0}, {50, 50, 0}, f100)})},
              {klipper(a, 5.0)});
    EXPECT_NEAR(planned(corner), 2.0 * trapezoid(50, 100, 0, 5, a), 1e-6);
    // The last move of the first layer is 0.5 mm, while braking from 100 mm/s takes 5 mm, so the
    // braking has to start in the move before it. The way out then counts as one line of 50.5 mm,
    // and the way back as another.
    const PrintJob reversal =
        jobOf({layerOf(0, {move({0, 0, 0}, {50, 0, 0}, f100), move({50, 0, 0}, {50.5f, 0, 0}, f100)}),
               layerOf(1, {move({50.5f, 0, 0}, {0, 0, 0}, f100)})},
              {klipper(a, 5.0)});
    EXPECT_NEAR(planned(reversal), 2.0 * trapezoid(50.5, 100, 0, 0, a), 1e-6);
}

TEST(MotionKinematics, EmptyJobAndEmptyLayers)
{
    const auto none = MotionKinematics::schedule(PrintJob{});
    EXPECT_EQ(none.total, Seconds{0.0});
    EXPECT_TRUE(none.byKind.empty());
    EXPECT_TRUE(none.layerDurations.empty());

    // A layer without moves, or with only a move of no length, still gets its entry of zero, which
    // keeps the durations aligned with the layer indices. The times by kind get no entry at all
    // for a kind that took no time.
    const auto idle =
        MotionKinematics::schedule(jobOf({layerOf(0, {}), layerOf(1, {move({0, 0, 0}, {0, 0, 0}, 6000.0f)})}));
    EXPECT_EQ(idle.total, Seconds{0.0});
    EXPECT_TRUE(idle.byKind.empty());
    EXPECT_EQ(idle.layerDurations, (std::vector<Seconds>{Seconds{0.0}, Seconds{0.0}}));
}

TEST(MotionKinematics, DirectlySetLimitsFollowTheSameRule)
{
    MotionKinematics::Limits limits;
    // Assigning the field goes past the constructor's check, so the schedule itself has to replace
    // the zero; the expected time is worked out with 2500.
    limits.acceleration = 0.0;
    MachineLimits klipperDeclared;
    klipperDeclared.squareCornerVelocity = 5.0;
    const PrintJob job = jobOf({layerOf(0, {move({0, 0, 0}, {1, 0, 0}, 6000.0f)})}, {}, {}, klipperDeclared);
    // Klipper's accel-to-decel, half the acceleration unless set, caps the short move's peak.
    EXPECT_NEAR(MotionKinematics::schedule(job, limits).total.count(), trapezoid(1.0, std::sqrt(1250.0), 0, 0, 2500.0),
                1e-9);
}

TEST(MotionKinematics, TotalsAreTheLayerSumsWhateverTheThreadCount)
{
    struct Case {
        const char* name;
        std::vector<LimitChange> changes;
    };
    LimitChange jerk;
    // One jerk value, on X alone, in a change of the default dialect, so the job is planned by
    // Marlin's rules.
    jerk.limits.jerkX = 8.0;
    const Case cases[] = {{"Marlin", {jerk}}, {"Klipper", {klipper(3000.0)}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The job has 120,000 segments in layers of 400, so the events stand in layer 0, in the
        // middle of layer 12 and at the boundary before layer 50.
        PrintJob job = jobOf(randomLayers(300, 400, 7), c.changes,
                             {extruderMove(10, -0.8, 2100.0f), dwell(5000, 1.0), extruderMove(20000, 5.0, 300.0f)});
        const auto parallel = MotionKinematics::schedule(job);
        MotionKinematics::Schedule single;
        // An arena of one slot keeps the work on the calling thread, which gives a serial result
        // to compare with.
        tbb::task_arena one(1);
        one.execute([&] { single = MotionKinematics::schedule(job); });

        // Floating-point addition depends on its order, so exact equality holds only if the
        // partial sums are combined in an order that does not vary with the threads.
        EXPECT_EQ(parallel.total.count(), single.total.count());
        EXPECT_EQ(parallel.layerDurations, single.layerDurations);
        EXPECT_EQ(parallel.byKind, single.byKind);

        double sum = 0.0;
        double kinds = 0.0;
        double atFeedrate = 0.0;
        for (std::size_t i = 0; i < job.layers.size(); ++i) {
            sum += parallel.layerDurations[i].count();
            atFeedrate += job.layers[i].duration().count();
        }
        for (const auto& [kind, time] : parallel.byKind) {
            kinds += time.count();
        }
        // Exact, because the total must be the layer times added in layer order. The kinds add the
        // same times in another grouping and so get a relative tolerance; their agreement also
        // shows that the time of the dwell and the extruder moves is booked under some kind and
        // not only under a layer.
        EXPECT_EQ(parallel.total.count(), sum);
        EXPECT_NEAR(kinds, sum, 1e-9 * sum);
        // Accelerating never makes a move faster than its feed rate.
        EXPECT_GE(parallel.total.count(), atFeedrate * (1.0 - 1e-9));
        EXPECT_EQ(parallel.byKind.size(), segmentKindCount);
    }
}
