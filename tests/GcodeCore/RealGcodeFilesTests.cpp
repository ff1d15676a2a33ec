#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/ParseError.h"

#include "GcodeTestSupport.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numbers>
#include <optional>
#include <set>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

std::filesystem::path fixture(const char* name) { return test::fixturePath(name); }

// What the slicers themselves wrote into these files (see the fixtures' README).
struct RealFile {
    const char* name;
    SlicerInfo::Flavor flavor;
    const char* version;
    std::size_t layers;
    double layerHeight;
    double declaredSeconds;
    double depositedFilament; // mm, as the slicer counts it
    float longestRetraction;  // mm: the slicer's retraction length
    double flow;              // the share of E that the file's M221 lets the machine push
    const char* printerModel; // empty when the file names none
    FilamentInfo::Material material;
    glm::vec3 boundsMin; // the printed part, skirt and purge lines left out
    glm::vec3 boundsMax;
};

const RealFile realFiles[] = {
    {"cube-prusaslicer-0.2mm.gcode",
     SlicerInfo::Flavor::prusaSlicer,
     "2.5.0",
     100,
     0.2,
     1'727.0,
     1'263.53,
     0.8f,
     0.95,
     "MK3S",
     FilamentInfo::Material::pla,
     {115.2f, 95.2f, 0.2f},
     {134.8f, 114.8f, 20.0f}},
    {"cube-cura-0.2mm.gcode",
     SlicerInfo::Flavor::cura,
     "4.13.0",
     100,
     0.2,
     1'542.0,
     2'081.66,
     6.5f,
     1.0,
     "",
     FilamentInfo::Material::unknown,
     {107.7f, 107.7f, 0.3f},
     {127.3f, 127.3f, 20.1f}},
    {"real/mini_cube_prusaslicer2.6.0_mini.gcode",
     SlicerInfo::Flavor::prusaSlicer,
     "2.6.0",
     120,
     0.15,
     1'926.0,
     986.61,
     3.2f,
     0.95,
     "MINI",
     FilamentInfo::Material::petg,
     {81.225f, 81.225f, 0.2f},
     {98.775f, 98.775f, 18.05f}},
    // Its start code retracts 2 mm once before the purge line (retract_length is 0.7).
    {"real/mini_cube_prusaslicer2.8.1_mk4s.gcode",
     SlicerInfo::Flavor::prusaSlicer,
     "2.8.1",
     31,
     0.2,
     221.0,
     252.22,
     2.0f,
     1.0,
     "MK4S",
     FilamentInfo::Material::pla,
     {118.975f, 98.975f, 0.2f},
     {131.025f, 111.025f, 6.2f}},
};

} // namespace

TEST(RealGcodeFiles, MatchWhatTheSlicersWrote)
{
    for (const auto& file : realFiles) {
        SCOPED_TRACE(file.name);
        std::vector<ParseProgress> events;
        const PrintJob job = GcodeParser().parseSynchronously(
            fixture(file.name), [&](const ParseProgress& progress) { events.push_back(progress); });

        ASSERT_TRUE(job.slicer.has_value());
        EXPECT_EQ(job.slicer->flavor, file.flavor);
        EXPECT_EQ(job.slicer->version, file.version);
        EXPECT_EQ(job.layers.size(), file.layers);
        ASSERT_TRUE(job.layerHeight.has_value());
        EXPECT_DOUBLE_EQ(*job.layerHeight, file.layerHeight);
        EXPECT_EQ(job.durationSource, PrintJob::DurationSource::slicer);
        EXPECT_DOUBLE_EQ(job.estimatedDuration.count(), file.declaredSeconds);
        EXPECT_NEAR(job.filamentLength, file.depositedFilament * file.flow, file.depositedFilament * 0.001);
        EXPECT_EQ(job.printerModel.value_or(""), file.printerModel);
        EXPECT_EQ(job.filament.material, file.material);
        EXPECT_FALSE(job.isSpiralVase);
        EXPECT_EQ(findWarning(job, ParseWarning::Code::layerDetectionFellBackToZ), nullptr);
        EXPECT_EQ(findWarning(job, ParseWarning::Code::truncatedFile), nullptr);

        float longest = 0.0f;
        for (const auto& retraction : allRetractions(job)) {
            longest = std::max(longest, retraction.length);
        }
        EXPECT_FLOAT_EQ(longest, float(file.longestRetraction * file.flow));

        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(job.bounds.min[axis], file.boundsMin[axis], 1e-3) << "axis " << axis;
            EXPECT_NEAR(job.bounds.max[axis], file.boundsMax[axis], 1e-3) << "axis " << axis;
        }

        // Layers rise one layer height at a time and their start times never go back.
        for (std::size_t i = 1; i < job.layers.size(); ++i) {
            EXPECT_GT(job.layers[i].z, job.layers[i - 1].z) << "layer " << i;
            EXPECT_GE(job.layers[i].startTime, job.layers[i - 1].startTime) << "layer " << i;
        }
        EXPECT_NEAR(job.layers.back().z, file.boundsMax.z, 1e-6);

        std::size_t completed = 0;
        bool headerFirst = std::holds_alternative<ParseProgress::HeaderReady>(events.front().value);
        for (const auto& event : events) {
            if (const auto* layer = std::get_if<ParseProgress::LayerCompleted>(&event.value)) {
                EXPECT_TRUE(layer->layer.segments.sharesStorageWith(job.layers[completed].segments));
                ++completed;
            }
        }
        EXPECT_TRUE(headerFirst);
        EXPECT_EQ(completed, job.layers.size());
    }
}

TEST(RealGcodeFiles, ArcsOfPrusaSlicer281AreTessellated)
{
    const PrintJob job = GcodeParser().parseSynchronously(fixture("real/mini_cube_prusaslicer2.8.1_mk4s.gcode"), {});
    const auto* arcs = findWarning(job, ParseWarning::Code::arcsTessellated);
    ASSERT_NE(arcs, nullptr);
    EXPECT_EQ(arcs->count(), 5);

    const std::set<int> arcLines{458, 574, 2161, 2275, 2395};
    std::size_t chords = 0;
    for (const auto& segment : allSegments(job)) {
        if (arcLines.contains(segment.sourceLine)) {
            ++chords;
            EXPECT_EQ(segment.kind, SegmentKind::infill);
            EXPECT_GT(segment.extrusion, 0.0f);
        }
    }
    EXPECT_GT(chords, arcLines.size()) << "each arc is cut into several chords";
}

// CuraEngine run on its own for an Ultimaker 2: UltiGCode's E counts mm³ of 2.85 mm filament, and
// the header keeps its placeholders. The engine's own figures after slicing: 4934 mm³, 1563 s.
TEST(RealGcodeFiles, CuraEnginesUnfilledUltiGcodeReadsItsVolumeAndTakesTheRecalculatedTime)
{
    const auto job = GcodeParser().parseSynchronously(fixture("cube-curaengine-ultigcode.gcode"), {});
    EXPECT_EQ(job.layers.size(), 100u);
    EXPECT_DOUBLE_EQ(job.filament.diameter, 2.85);
    const double area = std::numbers::pi * 2.85 * 2.85 / 4.0;
    EXPECT_NEAR(job.filamentLength * area, 4934.0, 4934.0 * 0.01);
    // 4.9 cm³ of PLA-like plastic: about 6 g, not the 15 g that millimetres of 1.75 mm filament make.
    EXPECT_NEAR(job.filamentMass(), 4.934 * job.filament.density, 0.1);
    EXPECT_EQ(job.durationSource, PrintJob::DurationSource::computed);
    EXPECT_LT(job.estimatedDuration.count(), 3000.0);
    EXPECT_GT(job.estimatedDuration.count(), 600.0);
    EXPECT_TRUE(job.warnings.empty()) << job.warnings.front().codeName();
}

TEST(RealGcodeFiles, BinaryGcodeIsRefused)
{
    try {
        (void)GcodeParser().parseSynchronously(fixture("real/mini_cube_prusaslicer2.8.1_mk4s.bgcode"), {});
        FAIL() << "no error";
    } catch (const ParseError& error) {
        EXPECT_EQ(error, ParseError::binaryGcode("bgcode"));
    }
}

// What the slicers write is read without a false warning of unreadable numbers: their firmware
// words (version checks, homing flags) are not the reader's business. Cura's end code in its files
// keeps a placeholder its definitions never filled ("G1 X0 Y{machine_depth}"): a move whose Y
// the reader would have used, so that warning is true.
TEST(RealGcodeFiles, OnlyTrueUnreadableNumbersAreWarned)
{
    struct Case {
        const char* name;
        std::optional<ParseWarning> warning;
    };
    const Case cases[] = {{"cube-prusaslicer-0.2mm.gcode", std::nullopt},
                          {"cube-cura-0.2mm.gcode", ParseWarning::invalidNumbers(1, 12903)},
                          {"bracket-prusaslicer-0.2mm.gcode", std::nullopt},
                          {"bracket-prusaslicer-0.2mm-supports.gcode", std::nullopt},
                          {"bracket-cura-0.2mm-supports.gcode", ParseWarning::invalidNumbers(1, 40665)},
                          {"bracket60-prusaslicer-0.2mm-sequential.gcode", std::nullopt},
                          {"examples/case.gcode", std::nullopt},
                          {"examples/temperature-tower.gcode", std::nullopt},
                          {"examples/tower.gcode", std::nullopt},
                          {"examples/vase.gcode", std::nullopt},
                          {"real/mini_cube_prusaslicer2.6.0_mini.gcode", std::nullopt},
                          {"real/mini_cube_prusaslicer2.8.1_mk4s.gcode", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(std::filesystem::exists(fixture(c.name))) << "missing fixture " << c.name;
        const PrintJob job = GcodeParser().parseSynchronously(fixture(c.name), {});
        std::optional<ParseWarning> found;
        for (const ParseWarning& warning : job.warnings) {
            if (warning.code() == ParseWarning::Code::invalidNumbers)
                found = warning;
        }
        EXPECT_EQ(found, c.warning);
    }
}
