// What a whole file's slicer declares, read through the parser and the loader: its name, its time,
// its layer height, its tools' colours and the limits its configuration block names.

#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/MotionKinematics.h"
#include "GcodeCore/PrintJobLoader.h"
#include "GcodeCore/STLSlicer.h"

#include "ArchiveBuilder.h"
#include "GcodeTestSupport.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <array>

#include <string>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

// XY and Z are absolute and E is relative, so the last two moves extrude 1 mm each and the two
// before them are travels. There is no slicer name, layer marker or time here, so whatever a job
// declares comes from the text a test adds around it.
const std::string someMoves = "G90\nM83\nG1 Z0.2 F1200\nG1 X10 Y10 F6000\nG1 X30 Y10 E1 F1200\nG1 X30 Y30 E1\n";

// Sends the archive's bytes through the loader instead of handing text to the parser, so the tests
// also cover finding the plate's G-code inside the archive. It returns once the job is complete.
PrintJob loadArchive(const std::vector<std::byte>& archive)
{
    return PrintJobLoader::jobSynchronously(archive, "plate.gcode.3mf", GcodeParser(), STLSlicer());
}

} // namespace

TEST(SlicerDeclarations, BambuStudiosTimeLineGivesTheDeclaredDuration)
{
    const std::string text = "; HEADER_BLOCK_START\n; BambuStudio 01.09.00.70\n"
                             "; model printing time: 1h 57m 37s; total estimated time: 2h 4m 35s\n"
                             "; HEADER_BLOCK_END\n" +
                             someMoves;
    const PrintJob plain = parseText(text);
    EXPECT_EQ(plain.durationSource, PrintJob::DurationSource::slicer);
    // The line holds two times. The total counts: 2 h 4 m 35 s is 7200 + 240 + 35 = 7475 seconds,
    // while the model time before it would give 7057.
    EXPECT_DOUBLE_EQ(plain.estimatedDuration.count(), 7'475.0);

    // The same text packed as a plate must come out the same, so the loader may not replace the
    // declared time with one of its own.
    const PrintJob plate = loadArchive(buildArchive({{.name = "Metadata/plate_1.gcode", .content = text}}));
    EXPECT_EQ(plate.durationSource, PrintJob::DurationSource::slicer);
    EXPECT_DOUBLE_EQ(plate.estimatedDuration.count(), 7'475.0);
}

TEST(SlicerDeclarations, TheLayerHeightIsNotAnIroningPass)
{
    // Three layers 0.2 mm apart, with an ironing pass at the end that stays at Z 0.6 and names a
    // height of 0.0075. That small height belongs to the pass alone and may not become the job's
    // layer height.
    const std::string text = "; CONFIG_BLOCK_START\n; layer_height = 0.2\n; CONFIG_BLOCK_END\n"
                             "G90\nM83\n; CHANGE_LAYER\n; Z_HEIGHT: 0.2\n; LAYER_HEIGHT: 0.2\nG1 Z0.2 F1200\n"
                             "G1 X10 Y10 E1 F1200\n; CHANGE_LAYER\n; Z_HEIGHT: 0.4\n; LAYER_HEIGHT: 0.2\nG1 Z0.4\n"
                             "G1 X30 Y10 E1\n; CHANGE_LAYER\n; Z_HEIGHT: 0.6\n; LAYER_HEIGHT: 0.2\nG1 Z0.6\n"
                             "G1 X10 Y10 E1\n; FEATURE: Ironing\n; LAYER_HEIGHT: 0.0075\nG1 X30 Y30 E0.01\n";
    const PrintJob job = parseText(text);
    ASSERT_TRUE(job.layerHeight.has_value());
    EXPECT_DOUBLE_EQ(*job.layerHeight, 0.2);

    // Without a declared height, the layers' own step.
    const PrintJob undeclared = parseText(text.substr(text.find("G90")));
    ASSERT_TRUE(undeclared.layerHeight.has_value());
    // Heights such as 0.4 and 0.2 have no exact binary form, so a step worked out from them is
    // compared with a tolerance, unlike the declared value above.
    EXPECT_NEAR(*undeclared.layerHeight, 0.2, 1e-9);
}

TEST(SlicerDeclarations, TheRealFilesDeclareTheirLimits)
{
    struct Case {
        const char* name;
        const char* slicerName;
        std::optional<std::string> version;
        std::vector<std::uint32_t> toolColors;
        DeclaredLimits limits;
        double declaredSeconds;
        double layerHeight;
    };
    // The machine limits of a configuration block, in the order the slicers write them.
    const auto machine = [](std::array<double, 4> acceleration, std::array<double, 3> printRetractTravel,
                            std::array<double, 4> feedrate, std::array<double, 4> jerk) {
        MachineLimits limits;
        limits.maxAccelerationX = acceleration[0];
        limits.maxAccelerationY = acceleration[1];
        limits.maxAccelerationZ = acceleration[2];
        limits.maxAccelerationE = acceleration[3];
        limits.printingAcceleration = printRetractTravel[0];
        limits.retractAcceleration = printRetractTravel[1];
        limits.travelAcceleration = printRetractTravel[2];
        limits.maxFeedrateX = feedrate[0];
        limits.maxFeedrateY = feedrate[1];
        limits.maxFeedrateZ = feedrate[2];
        limits.maxFeedrateE = feedrate[3];
        limits.jerkX = jerk[0];
        limits.jerkY = jerk[1];
        limits.jerkZ = jerk[2];
        limits.jerkE = jerk[3];
        return limits;
    };
    const MachineLimits creality = machine({20'000.0, 20'000.0, 500.0, 5'000.0}, {20'000.0, 5'000.0, 9'000.0},
                                           {800.0, 800.0, 20.0, 100.0}, {12.0, 12.0, 2.0, 2.5});
    const MachineLimits mk3s = machine({1'000.0, 1'000.0, 200.0, 5'000.0}, {1'250.0, 1'250.0, 1'500.0},
                                       {200.0, 200.0, 12.0, 120.0}, {8.0, 8.0, 0.4, 4.5});
    const MachineLimits mini = machine({2'500.0, 2'500.0, 400.0, 5'000.0}, {2'000.0, 1'250.0, 2'500.0},
                                       {180.0, 180.0, 12.0, 80.0}, {8.0, 8.0, 2.0, 10.0});
    // Each entry gives a fixture's path, slicer, version, tool colours, limits, declared seconds
    // and layer height. The designated initializers have to follow the order in which the members
    // are declared. The empty braces for Cura mean that its file is expected to declare no colours
    // and none of the limits compared below.
    const Case cases[] = {
        {"real-klipper/creality-print-5.1-klipper.gcode",
         "Creality Print",
         "5.1.4.10249",
         {0xFFFFFF},
         {.outerWallSpeed = 200.0,
          .maxVolumetricSpeed = 23.0,
          .minLayerTime = 5.0,
          .overhangWallSpeed = 200.0, // overhang_1_4_speed = 0: no slowdown
          .minPrintSpeed = 20.0,
          .machine = creality,
          .supportContactDistance = 0.2,
          .featureSpeeds = {},
          .nozzleDiameter = 0.4},
         2'356.0,
         0.2},
        {"cube-prusaslicer-0.2mm.gcode",
         "PrusaSlicer",
         "2.5.0",
         {0xFF8000},
         {.outerWallSpeed = 25.0,
          .maxVolumetricSpeed = std::nullopt,
          .minLayerTime = 15.0,
          .overhangWallSpeed = 30.0,
          .minPrintSpeed = 15.0,
          .machine = mk3s,
          .supportContactDistance = 0.2,
          .featureSpeeds = {},
          .nozzleDiameter = 0.4},
         1'727.0,
         0.2},
        {"real/mini_cube_prusaslicer2.6.0_mini.gcode",
         "PrusaSlicer",
         "2.6.0",
         {0xFF8000},
         {.outerWallSpeed = 30.0,
          .maxVolumetricSpeed = 7.0,
          .minLayerTime = 15.0,
          .overhangWallSpeed = 25.0,
          .minPrintSpeed = 15.0,
          .machine = mini,
          .supportContactDistance = 0.2,
          .featureSpeeds = {},
          .nozzleDiameter = 0.4},
         1'926.0,
         0.15},
        {"real-klipper/cura-5.9-klipper.gcode", "Cura", "5.9.1", {}, {}, 2'848.0, 0.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled from the progress callback, so that the header announced during the parse can be
        // compared with the finished job. It stays empty if no header is ever announced, which the
        // assertion further down turns into a failure.
        std::optional<PrintHeader> header;
        const PrintJob job = GcodeParser().parseSynchronously(test::fixturePath(c.name), [&](const ParseProgress& p) {
            // Progress arrives as one of several kinds of value; get_if returns null for the other
            // kinds, which are passed over.
            if (const auto* ready = std::get_if<ParseProgress::HeaderReady>(&p.value)) {
                header = ready->header;
            }
        });
        // Stops this test before the slicer is dereferenced below; a mere expectation would go on
        // and read an empty optional.
        ASSERT_TRUE(job.slicer.has_value());
        EXPECT_EQ(job.slicer->name, c.slicerName);
        EXPECT_EQ(job.slicer->version, c.version);
        EXPECT_EQ(job.filament.toolColors, c.toolColors);
        EXPECT_EQ(job.durationSource, PrintJob::DurationSource::slicer);
        EXPECT_DOUBLE_EQ(job.estimatedDuration.count(), c.declaredSeconds);
        EXPECT_EQ(job.layerHeight, c.layerHeight);
        EXPECT_EQ(job.declaredLimits.outerWallSpeed, c.limits.outerWallSpeed);
        EXPECT_EQ(job.declaredLimits.maxVolumetricSpeed, c.limits.maxVolumetricSpeed);
        EXPECT_EQ(job.declaredLimits.minLayerTime, c.limits.minLayerTime);
        // Compares the machine's limits as a whole, so a limit set on one side and missing on the
        // other fails too.
        EXPECT_TRUE(job.declaredLimits.machine == c.limits.machine);
        EXPECT_EQ(job.declaredLimits.supportContactDistance, c.limits.supportContactDistance);
        // Whether a diameter exists is compared first, because value_or(0.0) would make a missing
        // one look like a declared 0. The tolerance then admits a value that has passed through
        // float, where 0.4 lies about 6e-9 away from the double.
        EXPECT_EQ(job.declaredLimits.nozzleDiameter.has_value(), c.limits.nozzleDiameter.has_value());
        EXPECT_NEAR(job.declaredLimits.nozzleDiameter.value_or(0.0), c.limits.nozzleDiameter.value_or(0.0), 1e-6);
        ASSERT_TRUE(header.has_value());
        // The slicer must already be known when the header is announced and may not change by the
        // end of the parse.
        EXPECT_EQ(header->slicer, job.slicer);
    }
}

// The speeds a configuration block gives its kinds of line in mm/s are kept, each once and in
// order; a share of another speed ("100%") names none.
TEST(SlicerDeclarations, TheFeatureSpeedsOfTheConfigurationBlock)
{
    const PrintJob job = GcodeParser().parseSynchronously(test::fixturePath("cube-prusaslicer-0.2mm.gcode"),
                                                          [](const ParseProgress&) {});
    const std::vector<double> expected{15.0, 20.0, 25.0, 30.0, 40.0, 45.0, 60.0, 80.0};
    EXPECT_EQ(job.declaredLimits.featureSpeeds, expected);
    // Without a configuration block the list is empty: the F600 of a move is not a declared speed.
    EXPECT_TRUE(parseText("G1 X1 E1 F600\n").declaredLimits.featureSpeeds.empty());
}

TEST(SlicerDeclarations, CurasSettingsAtTheEndGiveTheMachinesLimitsToThePlanner)
{
    // Cura's block after the moves, cut at 80 characters as Cura cuts it, with words of every kind.
    const std::string settings =
        R"({"global_quality": "[general]\\nversion = 4\\nname = Slow #1\\ndefinition = custom\\n\\n[values]\\n)"
        R"(machine_max_acceleration_x = 50\\nmachine_max_acceleration_y = 50\\n)"
        R"(machine_start_gcode = ;LAYER:0\\n;TYPE:WALL-OUTER\\nG28\\n\\n"})";
    std::string tail;
    // The second cut, at character 160, falls between the name machine_max_acceleration_y and its
    // equals sign. Its value can therefore be found only by joining the pieces again before
    // reading them. substr shortens the last piece by itself.
    for (std::size_t at = 0; at < settings.size(); at += 80) {
        tail += ";SETTING_3 " + settings.substr(at, 80) + "\n";
    }
    const std::string head = ";FLAVOR:Marlin\n;Generated with Cura_SteamEngine 5.7.1\n";
    // The same moves without the settings, as the measure for both the structure and the time of
    // the other job.
    const PrintJob plain = parseText(head + someMoves);
    const PrintJob declared = parseText(head + someMoves + tail);
    EXPECT_EQ(declared.declaredLimits.machine.maxAccelerationX, 50.0);
    EXPECT_EQ(declared.declaredLimits.machine.maxAccelerationY, 50.0);
    // Equal counts show that the markers and commands inside the settings opened no layer and
    // added no segment.
    EXPECT_EQ(declared.layers.size(), plain.layers.size());
    EXPECT_EQ(declared.segmentCount(), plain.segmentCount());
    // At 50 mm/s² per axis, reaching the 100 mm/s of F6000 takes far more way than the short
    // travel to X10 Y10 offers. If the planner uses the limits, the declared job must therefore
    // take clearly longer; a quarter more is the least accepted.
    EXPECT_GT(MotionKinematics::schedule(declared).total.count(),
              1.25 * MotionKinematics::schedule(plain).total.count());
}

TEST(SlicerDeclarations, ThePlateArchiveCarriesTheLimitsOfItsGcode)
{
    // The settings follow the moves, so the text has to be read to its end before the limits are
    // complete. The feedrate line carries two values, 300 and 160, and the first is the one
    // expected below.
    const std::string text = "; generated by PrusaSlicer 2.8.1\n" + someMoves +
                             "; external_perimeter_speed = 170\n; filament_max_volumetric_speed = 15\n"
                             "; machine_max_feedrate_x = 300,160\n; slowdown_below_layer_time = 6\n";
    // Goes through the loader, so limits read from the plate's G-code must also survive its way
    // into the finished job.
    const PrintJob job = loadArchive(buildArchive({{.name = "Metadata/plate_1.gcode", .content = text}}));
    EXPECT_EQ(job.declaredLimits.outerWallSpeed, 170.0);
    EXPECT_EQ(job.declaredLimits.maxVolumetricSpeed, 15.0);
    EXPECT_EQ(job.declaredLimits.minLayerTime, 6.0);
    EXPECT_EQ(job.declaredLimits.machine.maxFeedrateX, 300.0);
}
