// Exact results of the firmwares' planners on the smallest moves, each figure derived by hand from
// the firmware's own rules.
#include "GcodeCore/MotionKinematics.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeTestSupport.h"
#include "tests/support/JobFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

using namespace stratavue;

namespace {

constexpr float mmPerMin(double mmPerS) { return float(mmPerS * 60.0); }

Segment travel(glm::vec3 from, glm::vec3 to, double mmPerS)
{
    return test::moveBetween(from, to, SegmentKind::travel, mmPerMin(mmPerS));
}

// Time of a move of `lengthMm` cruising at `cruise`, entered at `entry` and left at `exit` (mm/s),
// when it has room to reach its cruise.
double trapezoid(double lengthMm, double cruise, double entry, double exit, double accel)
{
    const double up = (cruise * cruise - entry * entry) / (2 * accel);
    const double down = (cruise * cruise - exit * exit) / (2 * accel);
    return (cruise - entry) / accel + (cruise - exit) / accel + (lengthMm - up - down) / cruise;
}

LimitChange klipper(double accel)
{
    LimitChange change;
    change.dialect = LimitChange::Dialect::klipper;
    change.limits.printingAcceleration = accel;
    change.limits.minimumCruiseRatio = 0.0;
    change.limits.squareCornerVelocity = 5.0;
    return change;
}

LimitChange marlinJerk(double accel, double jerk)
{
    LimitChange change;
    change.limits.printingAcceleration = accel;
    change.limits.travelAcceleration = accel;
    change.limits.jerkX = jerk;
    change.limits.jerkY = jerk;
    return change;
}

LimitChange marlinDeviation(double accel, double deviationMm)
{
    LimitChange change;
    change.limits.printingAcceleration = accel;
    change.limits.travelAcceleration = accel;
    change.limits.junctionDeviation = deviationMm;
    return change;
}

PrintJob jobOf(std::vector<std::vector<Segment>> layers, std::vector<LimitChange> changes)
{
    std::vector<Layer> built;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        built.push_back(test::layerAt(int(i), 0.0, std::move(layers[i])));
    }
    PrintJob job = test::jobOfLayers(std::move(built));
    job.limitChanges = std::move(changes);
    // The dialect the file's own commands speak, as the reader decides it.
    for (const LimitChange& change : job.limitChanges) {
        if (change.dialect != LimitChange::Dialect::marlin) {
            job.firmwareDialect = change.dialect;
        }
    }
    return job;
}

double planned(const PrintJob& job) { return MotionKinematics::schedule(job).total.count(); }

} // namespace

// A 100 mm line, its 0.5 mm continuation and the way back, at 100 mm/s and 1000 mm/s²: the
// continuation cannot brake from 100 mm/s on its own, so the line brakes for the reversal whether
// or not the three moves share a layer.
TEST(FirmwarePlanning, OneQueueAcrossLayers)
{
    const Segment line = travel({0, 0, 0}, {100, 0, 0}, 100);
    const Segment continuation = travel({100, 0, 0}, {100.5f, 0, 0}, 100);
    const Segment back = travel({100.5f, 0, 0}, {0, 0, 0}, 100);
    const double a = 1000.0;
    struct Model {
        const char* name;
        LimitChange limits;
        double expected;
    };
    // Klipper and Marlin's junction deviation stop at the reversal and at both ends: 2.2100 s.
    // Marlin's jerk of 10 mm/s starts, reverses and ends at 10 mm/s.
    const Model models[] = {
        {"Klipper", klipper(a), 2.0 * trapezoid(100.5, 100, 0, 0, a)},
        {"Marlin's junction deviation", marlinDeviation(a, 0.013), 2.0 * trapezoid(100.5, 100, 0, 0, a)},
        {"Marlin's jerk", marlinJerk(a, 10.0), 2.0 * trapezoid(100.5, 100, 10, 10, a)},
    };
    const std::vector<std::vector<std::vector<Segment>>> splits{
        {{line, continuation, back}},   {{line}, {continuation}, {back}},         {{line}, {continuation, back}},
        {{line, continuation}, {back}}, {{line}, {}, {continuation}, {}, {back}},
    };
    EXPECT_NEAR(2.0 * trapezoid(100.5, 100, 0, 0, a), 2.2100, 1e-12);
    for (const Model& model : models) {
        SCOPED_TRACE(model.name);
        for (std::size_t s = 0; s < splits.size(); ++s) {
            SCOPED_TRACE(s);
            const PrintJob job = jobOf(splits[s], {model.limits});
            const auto result = MotionKinematics::schedule(job);
            EXPECT_NEAR(result.total.count(), model.expected, 1e-5);
            ASSERT_EQ(result.layerDurations.size(), splits[s].size());
        }
    }
}

// Marlin's classic jerk of 10 mm/s on X and Y at 1000 mm/s². The junction starts at the lower
// nominal speed and only the previous block's exit is scaled to it; the new block enters at its own
// nominal speed; when both blocks could stop at once from the junction so found, the new block's
// safe speed (its speed within every axis's jerk) is taken instead.
TEST(FirmwarePlanning, MarlinJerkAtASpeedChange)
{
    const double a = 1000.0;
    struct Case {
        const char* name;
        std::vector<Segment> moves;
        double expected;
    };
    const Case cases[] = {
        // 20 then 100 mm/s straight on: X jumps from 20 to 100, 80 mm/s, so the junction would be
        // 20·10/80 = 2.5 mm/s; both safe speeds (10) are above it: the junction is passed at 10.
        {"20 then 100 mm/s straight on",
         {travel({0, 0, 0}, {50, 0, 0}, 20), travel({50, 0, 0}, {100, 0, 0}, 100)},
         trapezoid(50, 20, 10, 10, a) + trapezoid(50, 100, 10, 10, a)},
        // 100 then 20: the exit is scaled to 20, the same as the entry: passed at 20.
        {"100 then 20 mm/s straight on",
         {travel({0, 0, 0}, {50, 0, 0}, 100), travel({50, 0, 0}, {100, 0, 0}, 20)},
         trapezoid(50, 100, 10, 20, a) + trapezoid(50, 20, 20, 10, a)},
        // A square corner at 100: each axis jumps by 100, the junction is 10, the safe speed too.
        {"a square corner",
         {travel({0, 0, 0}, {50, 0, 0}, 100), travel({50, 0, 0}, {50, 50, 0}, 100)},
         2.0 * trapezoid(50, 100, 10, 10, a)},
        // A reversal: X goes from +100 to −100, counted as 100 by Marlin; 10 mm/s again.
        {"a reversal",
         {travel({0, 0, 0}, {50, 0, 0}, 100), travel({50, 0, 0}, {0, 0, 0}, 100)},
         2.0 * trapezoid(50, 100, 10, 10, a)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(planned(jobOf({c.moves}, {marlinJerk(a, 10.0)})), c.expected, 1e-5);
    }
}

// Marlin's junction deviation: the acceleration along the junction is held to each axis's limit,
// and a segment under 1 mm that bends by less than 45° is taken at the speed of the arc it
// approximates, v² = L·a/θ.
TEST(FirmwarePlanning, MarlinJunctionDeviation)
{
    const double a = 1000.0;
    const double deviation = 0.013;
    const auto junctionV2 = [&](double accel, double turnRadians) {
        const double sine = std::sin((std::numbers::pi - turnRadians) / 2.0); // half the junction's angle
        return accel * deviation * sine / (1.0 - sine);
    };

    // 10 mm on X, 0.5 mm turned by 10°, 10 mm on in that direction, at 100 mm/s. The short segment's
    // arc speed, 0.5·1000/θ = 2864.8 mm²/s² (53.5 mm/s), is below the deviation's 58.3 mm/s.
    const double turn = 10.0 * std::numbers::pi / 180.0;
    const glm::vec3 bend{10.0f + 0.5f * float(std::cos(turn)), 0.5f * float(std::sin(turn)), 0.0f};
    const glm::vec3 away = bend + glm::vec3(10.0f * float(std::cos(turn)), 10.0f * float(std::sin(turn)), 0.0f);
    const std::vector<Segment> curve{travel({0, 0, 0}, {10, 0, 0}, 100), travel({10, 0, 0}, bend, 100),
                                     travel(bend, away, 100)};
    const double arcV2 = 0.5 * a / turn;
    ASSERT_LT(arcV2, junctionV2(a, turn));
    const double entry = std::sqrt(arcV2);
    const double exit = std::sqrt(arcV2 + 2.0 * a * 0.5);
    const double curveSeconds =
        trapezoid(10, 100, 0, entry, a) + 0.5 / ((entry + exit) / 2.0) + trapezoid(10, 100, exit, 0, a);

    // With M201 X1000 Y1000 and 2000 mm/s², a turn of 45° from X onto the diagonal: the diagonal
    // accelerates at 1000/cos 45° = 1414 mm/s², but its junction runs at 67.5° from X, mostly along
    // Y: 1000/sin 67.5° = 1082 mm/s² there.
    LimitChange axes = marlinDeviation(2000.0, deviation);
    axes.limits.maxAccelerationX = 1000.0;
    axes.limits.maxAccelerationY = 1000.0;
    const double diagonalAccel = 1000.0 / std::cos(std::numbers::pi / 4.0);
    const double junctionAccel = 1000.0 / std::sin(3.0 * std::numbers::pi / 8.0);
    const double corner = std::sqrt(junctionV2(junctionAccel, std::numbers::pi / 4.0));
    const std::vector<Segment> diagonal{travel({0, 0, 0}, {50, 0, 0}, 100),
                                        travel({50, 0, 0}, {50 + 50 / std::sqrt(2.0f), 50 / std::sqrt(2.0f), 0}, 100)};

    struct Case {
        const char* name;
        PrintJob job;
        double expected;
    };
    const Case cases[] = {
        {"a tessellated curve at its arc speed", jobOf({curve}, {marlinDeviation(a, deviation)}), curveSeconds},
        {"the junction's acceleration within the axes' limits", jobOf({diagonal}, {axes}),
         trapezoid(50, 100, 0, corner, 1000.0) + trapezoid(50, 100, corner, 0, diagonalAccel)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(planned(c.job), c.expected, 1e-5);
    }
}

// Klipper as it ships today caps a move's cruise at the peak its minimum cruise ratio allows
// (0.5 unless the file sets it), and reads no ACCEL_TO_DECEL; the older Klipper of Creality's
// printers obeys ACCEL_TO_DECEL. One 1 mm move at 100 mm/s and 2500 mm/s²: its peak is
// √(L·a_smooth), with a_smooth = a·(1 − ratio), or ACCEL_TO_DECEL.
TEST(FirmwarePlanning, KlipperCapsCruiseByItsMinimumCruiseRatio)
{
    const double a = 2500.0;
    const auto shortMove = [&](double smoothAccel) {
        const double peak = std::sqrt(1.0 * smoothAccel);
        return trapezoid(1.0, peak, 0, 0, a);
    };
    struct Case {
        const char* name;
        std::string header;
        double expected;
    };
    const Case cases[] = {
        {"today's default ratio of 0.5", "SET_VELOCITY_LIMIT ACCEL=2500\n", shortMove(a / 2)},
        {"a ratio of 0.2", "SET_VELOCITY_LIMIT ACCEL=2500 MINIMUM_CRUISE_RATIO=0.2\n", shortMove(0.8 * a)},
        {"a ratio of 0: no cap", "SET_VELOCITY_LIMIT ACCEL=2500 MINIMUM_CRUISE_RATIO=0\n", shortMove(a)},
        {"today's Klipper ignores ACCEL_TO_DECEL", "SET_VELOCITY_LIMIT ACCEL=2500 ACCEL_TO_DECEL=2500\n",
         shortMove(a / 2)},
        {"a Creality printer's Klipper obeys it",
         "; printer_model = Creality K1 Max\nSET_VELOCITY_LIMIT ACCEL=2500 ACCEL_TO_DECEL=2500\n", shortMove(a)},
        {"and reads no minimum cruise ratio",
         "; printer_model = Creality K1 Max\nSET_VELOCITY_LIMIT ACCEL=2500 MINIMUM_CRUISE_RATIO=0\n", shortMove(a / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PrintJob job = stratavue::testing::parseText(c.header + "G1 X1 F6000\n");
        EXPECT_NEAR(planned(job), c.expected, 1e-6);
    }
}

// Klipper caps a run of moves that speeds up and slows down again by one peak, found at the run's
// crest and kept for a move that only speeds up into it. 1 mm along X, then 20 mm turning by 13.2°,
// from rest to rest at 1000 mm/s², ratio 0.5 (smoothed 500 mm/s²) and 5 mm/s square corners: the
// corner allows v₁² = R·scv²·(√2 − 1), R = cos 6.6°/(1 − cos 6.6°), 1552 mm²/s². The 20 mm move
// crests at (1000 + 20000)/2 mm²/s²; the 1 mm move keeps that peak, so it rises to its own
// triangle, (v₁² + 2·a·L)/2, and reaches the corner at v₁. Capped by its own smoothed passes
// alone, (0 + v₁² + 1000)/2, it would cruise at 35.7 mm/s and pass the corner no faster.
TEST(FirmwarePlanning, KlipperKeepsOneCrestForARunThatOnlySpeedsUp)
{
    const double a = 1000.0;
    const double turn = 13.2 * std::numbers::pi / 180.0;
    const glm::vec3 corner{1, 0, 0};
    const glm::vec3 end = corner + glm::vec3(float(20.0 * std::cos(turn)), float(20.0 * std::sin(turn)), 0.0f);
    LimitChange limits = klipper(a);
    limits.limits.minimumCruiseRatio = 0.5;
    const PrintJob job = jobOf({{travel({0, 0, 0}, corner, 200), travel(corner, end, 200)}}, {limits});
    const double halfTurn = turn / 2.0;
    const double ratio = std::cos(halfTurn) / (1.0 - std::cos(halfTurn));
    const double cornerV2 = ratio * 25.0 * (std::sqrt(2.0) - 1.0);
    const double crestV2 = (1000.0 + 20000.0) / 2.0;
    const double firstPeakV2 = (cornerV2 + 2.0 * a * 1.0) / 2.0;
    const double expected = trapezoid(1.0, std::sqrt(firstPeakV2), 0, std::sqrt(cornerV2), a) +
                            trapezoid(20.0, std::sqrt(crestV2), std::sqrt(cornerV2), 0, a);
    EXPECT_NEAR(expected, 0.31072, 1e-5);
    EXPECT_NEAR(planned(job), expected, 1e-5);
}

// Klipper queues each move with the junction deviation of the acceleration it was queued at,
// scv²·(√2 − 1)/a, so that a square corner is passed at the square-corner velocity whatever the
// two accelerations: 10 mm along X at 2000 mm/s², M204 S4000, 10 mm along Y, at 100 mm/s with
// 5 mm/s square corners, pass their corner at 5 mm/s.
TEST(FirmwarePlanning, KlipperHoldsEachMoveToItsOwnJunctionDeviation)
{
    const PrintJob job =
        stratavue::testing::parseText("SET_VELOCITY_LIMIT ACCEL=2000 MINIMUM_CRUISE_RATIO=0 SQUARE_CORNER_VELOCITY=5\n"
                                      "G1 X10 F6000\nM204 S4000\nG1 Y10\n");
    EXPECT_NEAR(planned(job), trapezoid(10, 100, 0, 5, 2000) + trapezoid(10, 100, 5, 0, 4000), 1e-6);
}

// Klipper's extruder-only moves accelerate at the extruder's own limit, its configuration, which
// neither SET_VELOCITY_LIMIT nor M204 changes; only the cruise cap of the minimum cruise ratio
// follows the toolhead's acceleration. A 2 mm retraction at 40 mm/s after ACCEL=400 (ratio 0.5,
// smoothed 200 mm/s²) is capped at √(2·200·2/2) = 20 mm/s and reaches it at the printer's
// 2500 mm/s², not at 400.
TEST(FirmwarePlanning, KlipperRetractsAtTheExtrudersOwnAcceleration)
{
    const PrintJob job = stratavue::testing::parseText("SET_VELOCITY_LIMIT ACCEL=400\nM83\nG1 E-2 F2400\n");
    EXPECT_NEAR(planned(job), trapezoid(2, 20, 0, 0, 2500), 1e-6);
}

// Klipper's extruder may change its speed at a corner by 1 mm/s at once, and a wipe, which draws
// filament back as it moves, counts: 50 mm printing 0.05 mm of filament per mm, then 10 mm straight
// on drawing back 0.1 mm per mm, pass their junction at 1/(0.05 + 0.1) = 6.67 mm/s.
TEST(FirmwarePlanning, KlipperCountsAWipeInTheExtrudersCorner)
{
    const double a = 1000.0;
    const PrintJob job = stratavue::testing::parseText(
        "SET_VELOCITY_LIMIT ACCEL=1000 MINIMUM_CRUISE_RATIO=0\nM83\nG1 X50 E2.5 F6000\nG1 X60 E-1\n");
    const double corner = 1.0 / 0.15;
    EXPECT_NEAR(planned(job), trapezoid(50, 100, 0, corner, a) + trapezoid(10, 100, corner, 0, a), 1e-5);
}

// Klipper cuts an arc into ⌊length / 1 mm⌋ equal chords, whatever the reader drew it with: a half
// circle of radius 2 mm (6.28 mm) is six chords of 2·2·sin 15° = 1.035 mm turning by 30°, each
// corner at Klipper's junction deviation, v² = scv²·(√2 − 1)·cos 15°/(1 − cos 15°) = 17.1² mm²/s²,
// below half a chord's centripetal limit. The chords never reach 100 mm/s.
TEST(FirmwarePlanning, KlipperTimesArcsAtItsOwnResolution)
{
    const double a = 1000.0;
    const double chord = 4.0 * std::sin(std::numbers::pi / 12.0);
    const double half = std::cos(std::numbers::pi / 12.0);
    const double cornerV2 = 25.0 * (std::sqrt(2.0) - 1.0) * half / (1.0 - half);
    ASSERT_LT(cornerV2, 0.5 * chord * a * half / std::sin(std::numbers::pi / 12.0));
    // A chord entered at √entryV2 and left at √exitV2 that peaks in between.
    const auto peaked = [&](double entryV2, double exitV2) {
        const double peak = std::sqrt((2.0 * a * chord + entryV2 + exitV2) / 2.0);
        return (peak - std::sqrt(entryV2)) / a + (peak - std::sqrt(exitV2)) / a;
    };
    const double expected = 2.0 * peaked(0.0, cornerV2) + 4.0 * peaked(cornerV2, cornerV2);
    const PrintJob job = stratavue::testing::parseText(
        "SET_VELOCITY_LIMIT ACCEL=1000 MINIMUM_CRUISE_RATIO=0 SQUARE_CORNER_VELOCITY=5\nG2 X4 Y0 I2 J0 F6000\n");
    ASSERT_GT(job.segmentCount(), 6u); // drawn with finer chords
    EXPECT_NEAR(planned(job), expected, 1e-5);
}

// Marlin cuts an arc into moves as its example configuration ships (MIN_ARC_SEGMENT_MM 0.1,
// MAX_ARC_SEGMENT_MM 1, MIN_CIRCLE_SEGMENTS 72, no ARC_SEGMENTS_PER_SEC), whatever the reader drew it
// with: ⌊length / 1 mm⌋ segments, at least 72 a whole turn; ⌈length / 1 mm⌉ where that makes them
// longer than 1 mm; ⌊length / 0.1 mm⌋, at least one, where shorter than 0.1 mm. Each is planned at
// 1000 mm/s² and a junction deviation of 0.013 mm, its corners at the speed of the arc a segment
// under 1 mm approximates, v² = L·a/θ, where that is below the deviation's.
TEST(FirmwarePlanning, MarlinCutsArcsAsItsConfigurationShips)
{
    const double a = 1000.0;
    const double deviation = 0.013;
    const double pi = std::numbers::pi;
    // Equal segments of `chordMm` from rest to rest, each corner at most √cornerV2, none reaching 100 mm/s.
    const auto restToRest = [&](int count, double chordMm, double cornerV2) {
        double seconds = 0.0;
        const auto nodeV2 = [&](int k) {
            return std::min({cornerV2, 2.0 * a * chordMm * k, 2.0 * a * chordMm * (count - k)});
        };
        for (int k = 0; k < count; ++k) {
            const double entryV2 = nodeV2(k);
            const double exitV2 = nodeV2(k + 1);
            const double peak = std::sqrt((2.0 * a * chordMm + entryV2 + exitV2) / 2.0);
            EXPECT_LT(peak, 100.0);
            seconds += (peak - std::sqrt(entryV2)) / a + (peak - std::sqrt(exitV2)) / a;
        }
        return seconds;
    };
    // The corner of two segments that turn by `turn`: the deviation's v² = a·δ·sin φ/(1 − sin φ), φ
    // half the angle between them, and the arc's L·a/θ.
    const auto cornerV2 = [&](double chordMm, double turn) {
        const double sine = std::cos(turn / 2.0);
        return std::min(a * deviation * sine / (1.0 - sine), chordMm * a / turn);
    };
    // Radius 2 mm, 5° a segment: a half turn of 6.28 mm is 36 segments (its length would make 6), a
    // whole turn 72.
    const double turn = 5.0 * pi / 180.0;
    const double small = 4.0 * std::sin(turn / 2.0);
    // Radius 20 mm, a quarter turn of 31.42 mm: 31 segments would be 1.013 mm, so 32 of 0.98 mm,
    // whose corners (L·a/θ = 141² mm²/s²) hold no speed below 100 mm/s: one line from rest to rest.
    const double quarterChord = 40.0 * std::sin(pi / 128.0);
    ASSERT_GT(cornerV2(quarterChord, pi / 64.0), 100.0 * 100.0);
    // Radius 0.05 mm, a half turn of 0.157 mm: 36 segments would be 0.004 mm, so one of 0.1 mm.
    struct Case {
        const char* name;
        const char* arc;
        int segments;
        double expected;
    };
    const Case cases[] = {
        {"a half turn of radius 2 mm", "G2 X4 Y0 I2 J0 F6000", 36, restToRest(36, small, cornerV2(small, turn))},
        {"a whole turn of radius 2 mm", "G2 I2 J0 F6000", 72, restToRest(72, small, cornerV2(small, turn))},
        {"a quarter turn of radius 20 mm", "G3 X-20 Y20 I-20 J0 F6000", 32,
         trapezoid(32.0 * quarterChord, 100, 0, 0, a)},
        {"a half turn of radius 0.05 mm", "G2 X0.1 Y0 I0.05 J0 F6000", 1, 2.0 * std::sqrt(0.1 / a)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PrintJob job = stratavue::testing::parseText(std::string("M204 S1000\nM205 J0.013\n") + c.arc + "\n");
        EXPECT_NE(job.segmentCount(), std::size_t(c.segments)); // drawn with chords of its own
        EXPECT_NEAR(planned(job), c.expected, 1e-5);
    }
}

// A wait empties the queue wherever it stands, between layers too, and Klipper's G4, which reads
// only P, still waits for the queue when it waits no time; so does any firmware's G4 of no time
// (Klipper's G4 P0, Marlin's G4 S0 and a bare G4) and its M400: two 50 mm halves of a line at
// 100 mm/s and 1000 mm/s², each from rest to rest.
TEST(FirmwarePlanning, AWaitEmptiesTheQueue)
{
    const double a = 1000.0;
    const double half = trapezoid(50, 100, 0, 0, a);
    PrintJob betweenLayers =
        jobOf({{travel({0, 0, 0}, {50, 0, 0}, 100)}, {travel({50, 0, 0}, {100, 0, 0}, 100)}}, {klipper(a)});
    betweenLayers.motionEvents = {MotionEvent{1, 0.5, 0.0f, 0.0f, MotionEvent::Kind::dwell}};
    const PrintJob klipperG4 = stratavue::testing::parseText(
        "SET_VELOCITY_LIMIT ACCEL=1000 MINIMUM_CRUISE_RATIO=0\nG1 X50 F6000\nG4 S2\nG1 X100\n");
    const PrintJob marlinG4 = stratavue::testing::parseText("M204 S1000\nM205 J0.013\nG1 X50 F6000\nG4 S2\nG1 X100\n");
    const std::string klipperStart = "SET_VELOCITY_LIMIT ACCEL=1000 MINIMUM_CRUISE_RATIO=0\nG1 X50 F6000\n";
    const std::string marlinStart = "M204 S1000\nM205 J0.013\nG1 X50 F6000\n";
    const PrintJob klipperG4P0 = stratavue::testing::parseText(klipperStart + "G4 P0\nG1 X100\n");
    const PrintJob klipperM400 = stratavue::testing::parseText(klipperStart + "M400\nG1 X100\n");
    const PrintJob marlinG4S0 = stratavue::testing::parseText(marlinStart + "G4 S0\nG1 X100\n");
    const PrintJob marlinBareG4 = stratavue::testing::parseText(marlinStart + "G4\nG1 X100\n");
    const PrintJob marlinM400 = stratavue::testing::parseText(marlinStart + "M400\nG1 X100\n");
    struct Case {
        const char* name;
        const PrintJob& job;
        double expected;
    };
    const Case cases[] = {
        {"a dwell between layers", betweenLayers, 2.0 * half + 0.5},
        {"Klipper's G4 S", klipperG4, 2.0 * half},
        {"Marlin's G4 S", marlinG4, 2.0 * half + 2.0},
        {"Klipper's G4 P0", klipperG4P0, 2.0 * half},
        {"Klipper's M400", klipperM400, 2.0 * half},
        {"Marlin's G4 S0", marlinG4S0, 2.0 * half},
        {"Marlin's bare G4", marlinBareG4, 2.0 * half},
        {"Marlin's M400", marlinM400, 2.0 * half},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(planned(c.job), c.expected, 1e-5);
    }
}
