// What the reader keeps of the stream for the planner: limit commands, extruder-only moves and
// dwells in their place, and the time and filament of the moves that leave no segment.
#include "GcodeCore/FirmwareLimits.h"
#include "GcodeCore/MotionKinematics.h"
#include "GcodeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace stratavue;
using stratavue::testing::parseText;

namespace {

// These files move without depositing, which the reader warns of; a limit command must never
// read as a bad number.
bool readsBadNumbers(const PrintJob& job)
{
    return std::ranges::any_of(
        job.warnings, [](const ParseWarning& warning) { return warning.code() == ParseWarning::Code::invalidNumbers; });
}

} // namespace

TEST(MotionStreamReading, LimitCommandsTakeEffectWhereTheyStand)
{
    // The three commands after the first move share ordinal 1 and the four after the second share
    // ordinal 2. Commands are recognised in lower case as well, as the m204 and set_velocity_limit
    // lines show.
    const auto job =
        parseText("G1 X10 F6000\n"
                  "M201 X500 Y600 Z100 E5000 ; per axis\n"
                  "M203 X100 Y110 Z12 E40\n"
                  "M204 P800 T1500 R900\n"
                  "G1 X20\n"
                  "M205 X7 Y7.5 Z0.4 E4.5 J0.02\n"
                  "M204 S1200\n"
                  "m204 p0\n"
                  "set_velocity_limit VELOCITY=300 ACCEL=1000 ACCEL_TO_DECEL=500 SQUARE_CORNER_VELOCITY=4\n"
                  "G1 X30\n");
    // Every command gets its own entry in file order, including the M204 whose only value is zero,
    // so the indices below follow the lines of the text.
    ASSERT_EQ(job.limitChanges.size(), 7u);
    const auto& c = job.limitChanges;
    EXPECT_EQ(c[0].ordinal, 1);
    EXPECT_EQ(c[0].limits.maxAccelerationX, 500.0);
    EXPECT_EQ(c[0].limits.maxAccelerationY, 600.0);
    EXPECT_EQ(c[0].limits.maxAccelerationE, 5000.0);
    EXPECT_EQ(c[1].limits.maxFeedrateY, 110.0);
    EXPECT_EQ(c[1].limits.maxFeedrateE, 40.0);
    // The file speaks Klipper (its SET_VELOCITY_LIMIT), whose M204 takes the lower of P and T as
    // its one acceleration and reads no R.
    EXPECT_EQ(job.firmwareDialect, FirmwareDialect::klipper);
    // The lower of 800 and 1500. The command that reveals the dialect comes last in the text, so
    // M204 has to be interpreted with the whole file in view and not line by line.
    EXPECT_EQ(c[2].limits.printingAcceleration, 800.0);
    EXPECT_EQ(c[2].limits.travelAcceleration, std::nullopt);
    EXPECT_EQ(c[2].limits.retractAcceleration, std::nullopt);
    EXPECT_EQ(c[3].ordinal, 2);
    EXPECT_EQ(c[3].limits.jerkY, 7.5);
    EXPECT_EQ(c[3].limits.jerkZ, 0.4);
    EXPECT_EQ(c[3].limits.junctionDeviation, 0.02);
    // M204 S is Klipper's one acceleration.
    EXPECT_EQ(c[4].limits.printingAcceleration, 1200.0);
    EXPECT_EQ(c[4].limits.travelAcceleration, std::nullopt);
    EXPECT_EQ(c[5].limits, MachineLimits{}); // a zero is no limit
    EXPECT_EQ(c[6].dialect, LimitChange::Dialect::klipper);
    EXPECT_EQ(c[6].limits.velocityLimit, 300.0);
    EXPECT_EQ(c[6].limits.printingAcceleration, 1000.0);
    EXPECT_EQ(c[6].limits.accelerationToDeceleration, 500.0);
    EXPECT_EQ(c[6].limits.squareCornerVelocity, 4.0);
    // A change carries the dialect of its own command, which may differ from the job's: M201 stays
    // Marlin's in a file that is Klipper's as a whole.
    EXPECT_EQ(c[0].dialect, LimitChange::Dialect::marlin);
    EXPECT_FALSE(readsBadNumbers(job));
}

TEST(MotionStreamReading, RepRapFirmwareFeedRatesAndJerkAreInMillimetresPerMinute)
{
    // M203 stands before the M566 that identifies the firmware and is still converted: 12000 / 60
    // = 200 mm/s and 3600 / 60 = 60 mm/s. The jerks are divided by 60 in the same way, so 600, 900
    // and 120 become 10, 15 and 2 mm/s.
    const auto job = parseText("M203 X12000 E3600\nM566 X600 Y900 E120\nG1 X10 F6000\n");
    ASSERT_EQ(job.limitChanges.size(), 2u);
    EXPECT_EQ(job.limitChanges[0].limits.maxFeedrateX, 200.0);
    EXPECT_EQ(job.limitChanges[0].limits.maxFeedrateE, 60.0);
    EXPECT_EQ(job.limitChanges[1].dialect, LimitChange::Dialect::reprapFirmware);
    EXPECT_EQ(job.limitChanges[1].limits.jerkX, 10.0);
    EXPECT_EQ(job.limitChanges[1].limits.jerkY, 15.0);
    EXPECT_EQ(job.limitChanges[1].limits.jerkE, 2.0);
}

TEST(MotionStreamReading, SetVelocityLimitSetsTheAccelerationOfTheSchedule)
{
    const std::string moves = "G1 X100 F6000\nG1 X0\nG1 X100\n";
    // START_PRINT makes this file Klipper's like the one with SET_VELOCITY_LIMIT, so the two
    // differ in acceleration and not in the rules they are planned by.
    const auto plain = parseText("START_PRINT\n" + moves);
    const auto slow = parseText("SET_VELOCITY_LIMIT ACCEL=100\n" + moves);
    // Needs START_PRINT as well: M204 S means Klipper's single acceleration only in a file taken
    // for Klipper's, and the exact comparison below relies on the same rules.
    const auto viaM204 = parseText("START_PRINT\nM204 S100\n" + moves);
    EXPECT_FALSE(readsBadNumbers(plain));
    const double fast = MotionKinematics::schedule(plain).total.count();
    const double limited = MotionKinematics::schedule(slow).total.count();
    // At 2500 mm/s² a 100 mm stroke takes 1.04 s. At 100 mm/s² the default accel-to-decel of 50
    // holds the peak to √(50 × 100) ≈ 70.7 mm/s, and the stroke takes about 2.12 s. Without that
    // cap it would take 2 s, short of the factor of two, so this bound also depends on the cap.
    EXPECT_GT(limited, 2.0 * fast);
    EXPECT_EQ(limited, MotionKinematics::schedule(viaM204).total.count());
}

TEST(MotionStreamReading, TheFileNamesItsFirmwareOnce)
{
    struct Case {
        const char* name;
        const char* text;
        FirmwareDialect dialect;
    };
    // The rows set the kinds of evidence against each other. A start macro counts as Klipper's,
    // but a lone word after the moves or a PAUSE does not. A flavour comment decides where no
    // command does, while START_PRINT outweighs a Marlin flavour. A Creality model name together
    // with a Klipper macro gives the older Klipper.
    const Case cases[] = {
        {"a Klipper macro", "START_PRINT EXTRUDER_TEMP=200\nG1 X10 F600\nEND_PRINT\n", FirmwareDialect::klipper},
        {"a Klipper macro without parameters", "PRINT_START\nG1 X10 F600\n", FirmwareDialect::klipper},
        {"Klipper's own command", "SET_VELOCITY_LIMIT ACCEL=1000\nG1 X10 F600\n", FirmwareDialect::klipper},
        {"RepRapFirmware's meta commands", "set global.cancelled = false\nif true\necho \"x\"\nG1 X10 F600\n",
         FirmwareDialect::reprapFirmware},
        {"RepRapFirmware's M566", "M566 X600 Y600\nG1 X10 F600\n", FirmwareDialect::reprapFirmware},
        {"plain G-code", "M84\nG1 X10 F600\n", FirmwareDialect::marlin},
        {"a stray word line at the end", "G1 X10 F600\nEOF\n", FirmwareDialect::marlin},
        {"a pause macro named in a Marlin start code", "PAUSE\nG1 X10 F600\n", FirmwareDialect::marlin},
        {"the slicer's flavour line", "; gcode_flavor = klipper\nG1 X10 F600\n", FirmwareDialect::klipper},
        {"Cura's flavour line", ";FLAVOR:RepRap (RepRap)\nG1 X10 F600\n", FirmwareDialect::reprapFirmware},
        {"Klipper commands over a Marlin flavour", ";FLAVOR:Marlin\nSTART_PRINT\nG1 X10 F600\n",
         FirmwareDialect::klipper},
        {"a Creality printer's Klipper", "; printer_model = Creality K1 Max\nSTART_PRINT\nG1 X10 F600\n",
         FirmwareDialect::olderKlipper},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto job = parseText(c.text);
        EXPECT_EQ(job.firmwareDialect, c.dialect);
        // Where the text holds a limit command, its first change must carry a value. The empty
        // check comes first, since most of the texts yield no change to index.
        EXPECT_TRUE(job.limitChanges.empty() || job.limitChanges[0].limits != MachineLimits{});
    }
}

TEST(MotionStreamReading, CommandsReadAsTheFilesFirmwareReadsThem)
{
    // Put before or after a command, these prefixes settle the file's dialect. The M566 also adds
    // a change of its own, but it sets only a jerk, which no case compares.
    const std::string klipper = "START_PRINT\n";
    const std::string reprap = "M566 X600\n";
    struct Case {
        const char* name;
        std::string text;
        // An empty value here is an expectation in itself: the limit must remain unset after the
        // whole text has been read.
        std::optional<double> printing, travel, maxFeedrateX;
        // Empty means that the case does not look at events, unlike the limits above, where empty
        // is compared too.
        std::optional<double> dwellSeconds;
    };
    // Klipper's single acceleration lands in the printing field and the travel field stays empty.
    // It takes S if given, otherwise the lower of P and T, and nothing from either alone: P1500
    // T800 gives 800, P800 by itself gives no limit. Marlin keeps the two apart, so S2000 P800
    // ends as 800 for printing and 2000 for travel.
    const Case cases[] = {
        {"Marlin's M204 P and T", "M204 P800 T1500\n", 800.0, 1500.0, {}, {}},
        {"Marlin's M204 P alone", "M204 P800\n", 800.0, {}, {}, {}},
        {"Klipper's M204 S", klipper + "M204 S1200\n", 1200.0, {}, {}, {}},
        {"Klipper's M204 P and T: the lower", klipper + "M204 P1500 T800\n", 800.0, {}, {}, {}},
        {"Klipper ignores M204 P alone", klipper + "M204 P800\n", {}, {}, {}, {}},
        {"Klipper's M204 S wins over P", klipper + "M204 S2000 P800\n", 2000.0, {}, {}, {}},
        {"Klipper's M204 S wins over P and T", klipper + "M204 P800 S2000 T500\n", 2000.0, {}, {}, {}},
        {"Klipper ignores M204 T alone", klipper + "M204 T800\n", {}, {}, {}, {}},
        {"Marlin's M204 S then P: P for printing, S for travel", "M204 S2000 P800\n", 800.0, 2000.0, {}, {}},
        {"Marlin's M203 in mm/s", "M203 X200\n", {}, {}, 200.0, {}},
        {"RepRapFirmware's M203 in mm/min", reprap + "M203 X12000\n", {}, {}, 200.0, {}},
        {"RepRapFirmware's M203 before its M566", "M203 X12000\n" + reprap, {}, {}, 200.0, {}},
        {"RepRapFirmware by its meta commands alone", "echo \"start\"\nM203 X12000\n", {}, {}, 200.0, {}},
        {"Marlin's G4 S", "G4 S2\n", {}, {}, {}, 2.0},
        {"Marlin's G4 P", "G4 P500\n", {}, {}, {}, 0.5},
        {"Klipper's G4 reads no S, yet stops", klipper + "G4 S2\n", {}, {}, {}, 0.0},
        {"Klipper's G4 P", klipper + "G4 P500 S2\n", {}, {}, {}, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The added move gives the reader something to keep, as a text without printable moves can
        // be refused with an error.
        const auto job = parseText(c.text + "G1 X10 F600\n");
        MachineLimits limits;
        for (const LimitChange& change : job.limitChanges) {
            // Applies the changes in file order, which leaves the limits in force at the end of
            // the text, whichever command set them.
            applyLimits(limits, change.limits);
        }
        EXPECT_EQ(limits.printingAcceleration, c.printing);
        EXPECT_EQ(limits.travelAcceleration, c.travel);
        EXPECT_EQ(limits.maxFeedrateX, c.maxFeedrateX);
        if (c.dwellSeconds) {
            // A dwell of zero seconds still has to appear as an event, because it brings the
            // machine to a stop even though it adds no time of its own.
            ASSERT_EQ(job.motionEvents.size(), 1u);
            EXPECT_EQ(job.motionEvents[0].kind, MotionEvent::Kind::dwell);
            EXPECT_DOUBLE_EQ(job.motionEvents[0].amount, *c.dwellSeconds);
        }
    }
}

TEST(MotionStreamReading, ExtruderOnlyMovesAndDwellsTakeTimeWithoutASegment)
{
    // A 10 mm move at 10 mm/s, a retraction, its unretraction, a 30 mm purge at 1 mm/s, a dwell.
    const auto job = parseText("M83\n"
                               "G1 X10 E0.5 F600\n"
                               "G1 E-0.8 F2100\n"
                               "G1 E0.8\n"
                               "G1 E30 F60\n"
                               "G4 S2\n"
                               "G1 X20 E0.5 F600\n");
    EXPECT_EQ(job.segmentCount(), 2u);
    ASSERT_EQ(job.motionEvents.size(), 4u);
    const auto& e = job.motionEvents;
    EXPECT_EQ(e[0].kind, MotionEvent::Kind::extruderMove);
    // All four events follow the first segment and precede the second, so their order in the list
    // is what keeps them in sequence.
    EXPECT_EQ(e[0].ordinal, 1);
    EXPECT_EQ(e[0].amount, -0.8);
    EXPECT_EQ(e[0].feedrate, 2100.0f);
    EXPECT_EQ(e[0].deposited, 0.0f);
    EXPECT_EQ(e[1].deposited, 0.0f); // refills the retraction
    EXPECT_EQ(e[2].amount, 30.0);
    // The retraction was already refilled by the move before, so the whole 30 mm counts as
    // deposited.
    EXPECT_EQ(e[2].deposited, 30.0f);
    EXPECT_EQ(e[3].kind, MotionEvent::Kind::dwell);
    EXPECT_EQ(e[3].amount, 2.0);

    // The reader's clock: each extruder-only move as a move of its length at its feed rate.
    EXPECT_NEAR(job.estimatedDuration.count(), 1.0 + 0.8 / 35.0 + 0.8 / 35.0 + 30.0 + 2.0 + 1.0, 1e-9);
    // The planner times them as well, within the extruder's limits: never faster than the clock.
    const double planned = MotionKinematics::schedule(job).total.count();
    // Strictly greater, since starting and stopping cost time that the clock leaves out; the upper
    // bound keeps that extra below 2 s.
    EXPECT_GT(planned, job.estimatedDuration.count());
    EXPECT_LT(planned, job.estimatedDuration.count() + 2.0);
}

TEST(MotionStreamReading, PurgesCountInTheFilamentOfTheirLayer)
{
    const auto job = parseText("M83\n"
                               ";LAYER_CHANGE\n"
                               "G1 Z0.2 F600\n"
                               "G1 X10 E1 F600\n"
                               ";LAYER_CHANGE\n"
                               "G1 Z0.4\n"
                               "G1 E30 F60 ; a flush\n"
                               "G1 X20 E1\n");
    ASSERT_EQ(job.layers.size(), 2u);
    // The two printing moves of 1 mm each and the 30 mm flush, which leaves no segment but still
    // uses filament.
    EXPECT_NEAR(job.filamentLength, 32.0, 1e-9);
    // The mass is cumulative up to and including the given layer. Layer 0 must hold its own 1 mm
    // only, and layer 1 must reach the mass of the whole print; a flush booked one layer too early
    // would fail the first check.
    EXPECT_NEAR(job.depositedMass(0), job.filament.mass(1.0), 1e-12);
    EXPECT_NEAR(job.depositedMass(1), job.filamentMass(), 1e-12);
    // The flush is tied to its layer through its ordinal alone, so the lookup has to place it
    // after the layer change that precedes it.
    ASSERT_EQ(job.layerOfOrdinal(job.motionEvents.front().ordinal), 1);
}
