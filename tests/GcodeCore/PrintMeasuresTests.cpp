// The print's own measures as the reader takes them from a file: where its layers are cut, the
// height of its first layer, and the size of the printed part beside the box the scene frames.

#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/PrintJobLoader.h"
#include "GcodeCore/STLSlicer.h"

#include "GcodeTestSupport.h"

#include "tests/GcodeCore/ArchiveBuilder.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

std::vector<double> layerHeights(const PrintJob& job)
{
    std::vector<double> heights;
    for (const Layer& layer : job.layers) {
        heights.push_back(layer.z);
    }
    return heights;
}

void expectHeights(const PrintJob& job, const std::vector<double>& expected)
{
    const std::vector<double> heights = layerHeights(job);
    ASSERT_EQ(heights.size(), expected.size());
    for (std::size_t i = 0; i < heights.size(); ++i) {
        EXPECT_NEAR(heights[i], expected[i], 1e-6) << "layer " << i;
    }
}

void expectBox(const BoundingBox& box, glm::vec3 min, glm::vec3 max, float tolerance = 1e-4f)
{
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(box.min[axis], min[axis], tolerance) << "min, axis " << axis;
        EXPECT_NEAR(box.max[axis], max[axis], tolerance) << "max, axis " << axis;
    }
}

// Bambu Studio and Orca Slicer write their configuration first; two of its lines hold marker texts.
constexpr std::string_view bambuStart = "; CONFIG_BLOCK_START\n"
                                        "; before_layer_change_gcode = \n"
                                        "; layer_change_gcode = \n"
                                        "; CONFIG_BLOCK_END\n"
                                        "G90\n"
                                        "M83\n"
                                        "G1 Z0.3 F1200\n"
                                        "G1 X10 Y5 F6000\n"
                                        "G1 X60 Y5 E5 F1200 ; purge line\n"
                                        "; CHANGE_LAYER\n"
                                        "G1 Z0.2\n"
                                        "G1 X20 Y20 F6000\n"
                                        "; FEATURE: Outer wall\n"
                                        "G1 X40 Y20 E1 F1200\n"
                                        "; CHANGE_LAYER\n"
                                        "G1 Z0.4\n"
                                        "G1 X20 Y20 E1\n";

} // namespace

TEST(PrintMeasures, LayersAreCutWhereTheSlicerMarksThem)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<double> heights;
    };
    const Case cases[] = {
        {"configuration lines are no markers", std::string(bambuStart), {0.2, 0.4}},
        {"a configuration value that quotes a marker",
         "M83\n; layer_change_gcode = ; CHANGE_LAYER\\n;LAYER_CHANGE\n"
         "; before_layer_change_gcode = ;BEFORE_LAYER_CHANGE\n"
         "G1 Z0.3 F1200\nG1 X10 Y5 F6000\nG1 X60 Y5 E5 F1200\n"
         ";LAYER_CHANGE\nG1 Z0.2\n;TYPE:External perimeter\nG1 X40 Y20 E1\n"
         ";LAYER_CHANGE\nG1 Z0.4\nG1 X20 Y20 E1\n",
         {0.2, 0.4}},
        // Bambu's A1 draws its calibration lines at several heights before the first marker.
        {"start code cut by height is folded into the first layer",
         "M83\nG1 Z0.5 F1200\nG1 X10 Y5 E2 F1200\nG1 Z0.3\nG1 X60 Y5 E5\nG1 Z0.8\nG1 X60 Y50 E5\n"
         "; CHANGE_LAYER\nG1 Z0.2\n; FEATURE: Outer wall\nG1 X40 Y20 E1\n"
         "; CHANGE_LAYER\nG1 Z0.4\nG1 X20 Y20 E1\n",
         {0.2, 0.4}},
        // Cura's stock start code for Creality printers draws its purge lines at Z0.3.
        {"the first layer's height is its own",
         "M82\nG92 E0\nG28\nG1 X0.1 Y20 Z0.3 F5000.0\nG1 X0.1 Y200.0 Z0.3 F1500.0 E15\n"
         "G1 X0.4 Y200.0 Z0.3 F5000.0\nG1 X0.4 Y20 Z0.3 F1500.0 E30\nG92 E0\nG1 Z2.0 F3000\n"
         ";LAYER:0\nG0 F3600 X102 Y102 Z0.2\n;TYPE:WALL-OUTER\nG1 F1500 X110 Y102 E1\n"
         ";LAYER:1\nG0 Z0.4\nG1 X102 Y102 E2\n",
         {0.2, 0.4}},
        {"a marker naming the open layer does not cut",
         "G90\nM82\n;  layer: 1  path: 1/2\nG1 Z0.2 F1200\nG1 X10 Y10 E1\n;  layer: 1  path: 2/2\nG1 X20 Y10 E2\n"
         ";  layer: 2  path: 1/2\nG1 Z0.4\nG1 X10 Y10 E3\n;  layer: 2  path: 2/2\nG1 X20 Y20 E4\n",
         {0.2, 0.4}},
        {"repeated numbers after another layer still cut",
         ";LAYER:0\nG1 Z0.2 F1200\nG1 X10 Y10 E1\n;LAYER:1\nG1 Z0.4\nG1 X20 Y10 E2\n;LAYER:1\nG1 X10 Y20 E3\n"
         ";LAYER:2\nG1 Z0.6\nG1 X10 Y10 E4\n",
         {0.2, 0.4, 0.6}},
        {"a Simplify3D layer comment is still a marker",
         "; layer 1, Z = 0.200\nG1 Z0.2 F1200\nG1 X10 Y10 E1\n; layer 2, Z = 0.400\nG1 Z0.4\nG1 X20 Y10 E2\n",
         {0.2, 0.4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PrintJob job = parseText(c.text);
        expectHeights(job, c.heights);
        EXPECT_EQ(findWarning(job, ParseWarning::Code::layerDetectionFellBackToZ), nullptr);
    }
}

TEST(PrintMeasures, StartCodeFoldedIntoTheFirstLayerKeepsItsMoves)
{
    const PrintJob job = parseText(bambuStart);
    ASSERT_EQ(job.layers.size(), 2u);
    // The purge line belongs to the first layer, which starts with the print.
    EXPECT_EQ(job.layers[0].startTime, Seconds{0.0});
    std::size_t segments = 0;
    for (const Layer& layer : job.layers) {
        segments += layer.segments.size();
    }
    EXPECT_EQ(segments, allSegments(job).size());
    EXPECT_EQ(job.layers[0].segments.front().sourceLine, 7);
    EXPECT_EQ(job.layers[1].segments.front().sourceLine, 16);
}

TEST(PrintMeasures, FoldedStartCodeIsReportedOnceAsTheFirstLayer)
{
    // Calibration lines at three heights, then the print's two layers.
    const std::string text = "M83\nG1 Z0.5 F1200\nG1 X10 Y5 E2\nG1 Z0.3\nG1 X60 Y5 E5\nG1 Z0.8\nG1 X60 Y50 E5\n"
                             "; CHANGE_LAYER\nG1 Z0.2\n; FEATURE: Outer wall\nG1 X40 Y20 E1\n"
                             "; CHANGE_LAYER\nG1 Z0.4\nG1 X20 Y20 E1\n";
    std::vector<ParseProgress> events;
    const PrintJob job = parseText(text, {}, &events);
    ASSERT_EQ(job.layers.size(), 2u);
    std::vector<int> reported;
    for (const auto& event : events) {
        if (const auto* completed = std::get_if<ParseProgress::LayerCompleted>(&event.value)) {
            ASSERT_LT(reported.size(), job.layers.size());
            EXPECT_TRUE(completed->layer.segments.sharesStorageWith(job.layers[reported.size()].segments));
            reported.push_back(completed->layer.id);
        }
    }
    EXPECT_EQ(reported, (std::vector<int>{0, 1}));
}

TEST(PrintMeasures, ALateMarkerLeavesAPrintCutByHeight)
{
    // Twenty untyped layers are a print without markers, not start code.
    std::string text = "M83\n";
    for (int layer = 1; layer <= 20; ++layer) {
        text += "G1 Z" + std::to_string(0.2 * layer) + " F1200\nG1 X10 Y10 E1\nG1 X20 Y10 E1\n";
    }
    text += ";LAYER_CHANGE\nG1 Z4.2\nG1 X10 Y10 E1\n";
    const PrintJob job = parseText(text);
    EXPECT_EQ(job.layers.size(), 21u);
    EXPECT_NE(findWarning(job, ParseWarning::Code::layerDetectionFellBackToZ), nullptr);
}

TEST(PrintMeasures, PartSizeIsTheExtrusionsWidenedByTheirLines)
{
    // A 10 mm square at 0.2 and at 0.4: the part is 0.4 mm thick.
    const std::string square = "G1 X10 Y10 F6000\nG1 X20 Y10 E1 F1200\nG1 X20 Y20 E2\nG1 X10 Y20 E3\nG1 X10 Y10 E4\n";
    const std::string twoLayers =
        ";LAYER:0\n;TYPE:WALL-OUTER\nG1 Z0.2 F1200\n" + square + ";LAYER:1\nG1 Z0.4 F1200\n" + square;
    struct Case {
        const char* name;
        std::string text;
        glm::vec3 min;
        glm::vec3 max;
    };
    const Case cases[] = {
        {"no width given: a 0.4 mm nozzle", "M83\n" + twoLayers, {9.8f, 9.8f, 0.0f}, {20.2f, 20.2f, 0.4f}},
        {"the nozzle the file declares",
         "; nozzle_diameter = 0.6,0.6\nM83\n" + twoLayers,
         {9.7f, 9.7f, 0.0f},
         {20.3f, 20.3f, 0.4f}},
        {"Cura's nozzle line",
         ";EXTRUDER_TRAIN.0.NOZZLE.DIAMETER:0.8\nM83\n" + twoLayers,
         {9.6f, 9.6f, 0.0f},
         {20.4f, 20.4f, 0.4f}},
        {"the line width before the nozzle",
         "; nozzle_diameter = 0.6\n;WIDTH:0.5\nM83\n" + twoLayers,
         {9.75f, 9.75f, 0.0f},
         {20.25f, 20.25f, 0.4f}},
        {"Bambu Studio's line width",
         "; nozzle_diameter = 0.4\n; LINE_WIDTH: 0.42\nM83\n" + twoLayers,
         {9.79f, 9.79f, 0.0f},
         {20.21f, 20.21f, 0.4f}},
        // A first layer far above the bed lies on something and is a layer thick.
        {"a first layer up high",
         "; layer_height = 0.2\nM83\n;LAYER:0\n;TYPE:WALL-OUTER\nG1 Z5.2 F1200\n" + square,
         {9.8f, 9.8f, 5.0f},
         {20.2f, 20.2f, 5.2f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PrintJob job = parseText(c.text);
        expectBox(job.partBounds, c.min, c.max);
        // The scene keeps the nozzle's centre line.
        expectBox(job.bounds, {10.0f, 10.0f, c.max.z - (c.max.z > 1.0f ? 0.0f : 0.2f)}, {20.0f, 20.0f, c.max.z});
    }
}

TEST(PrintMeasures, APrintThatDepositsNothingHasNoPartSize)
{
    const PrintJob job = parseText("G90\nG28\nG1 Z0.2 F1200\nG1 X10 Y10 F6000\nG1 X30 Y10 F1200\n");
    EXPECT_TRUE(job.partBounds.isEmpty());
    EXPECT_EQ(job.partBounds.size(), glm::vec3(0.0f));
}

TEST(PrintMeasures, UntypedPrintIsMeasuredFromItsFirstMarker)
{
    // No feature comment at all: the intro line along the bed's front edge is start code.
    const std::string text = "M83\nG1 Z0.3 F1200\nG1 X0 Y-3 F6000\nG1 X100 Y-3 E10 F1200\n"
                             ";LAYER_CHANGE\n;Z:0.2\nG1 Z0.2\nG1 X110 Y110 F6000\nG1 X130 Y110 E1 F1200\n"
                             "G1 X130 Y115 E1\n;LAYER_CHANGE\n;Z:0.4\nG1 Z0.4\nG1 X110 Y110 E1\n";
    const PrintJob job = parseText(text);
    expectBox(job.bounds, {110.0f, 110.0f, 0.2f}, {130.0f, 115.0f, 0.4f});
    expectBox(job.partBounds, {109.8f, 109.8f, 0.0f}, {130.2f, 115.2f, 0.4f});
    expectHeights(job, {0.2, 0.4});

    // Without markers, every extrusion counts, as the file gives nothing else to go by.
    const PrintJob unmarked = parseText("M83\nG1 Z0.2 F1200\nG1 X0 Y-3 F6000\nG1 X100 Y-3 E10\n"
                                        "G1 X110 Y110 F6000\nG1 X130 Y110 E1 F1200\n");
    expectBox(unmarked.bounds, {0.0f, -3.0f, 0.2f}, {130.0f, 110.0f, 0.2f});
}

TEST(PrintMeasures, RealCubesMeasureTwentyMillimetres)
{
    struct Case {
        const char* name;
        glm::vec3 size;
        double firstLayerZ;
        std::size_t layers;
    };
    const Case cases[] = {
        {"cube-prusaslicer-0.2mm.gcode", {20.0f, 20.0f, 20.0f}, 0.2, 100},
        // Cura's first layer of this printer is 0.3 mm thick: the cube it prints is 20.1 mm tall.
        {"cube-cura-0.2mm.gcode", {20.0f, 20.0f, 20.1f}, 0.3, 100},
        {"real-klipper/cura-5.9-klipper.gcode", {0.0f, 0.0f, 5.0f}, 0.2, 25},
        {"real-klipper/creality-print-5.1-klipper.gcode", {0.0f, 0.0f, 4.0f}, 0.2, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PrintJob job = GcodeParser().parseSynchronously(test::fixturePath(c.name), {});
        ASSERT_EQ(job.layers.size(), c.layers);
        EXPECT_NEAR(job.layers.front().z, c.firstLayerZ, 1e-6);
        const glm::vec3 size = job.partBounds.size();
        for (int axis = 0; axis < 3; ++axis) {
            if (c.size[axis] > 0.0f) {
                EXPECT_NEAR(size[axis], c.size[axis], 0.02f) << "axis " << axis;
            }
        }
        // The part lies around the centre line the scene frames.
        for (int axis = 0; axis < 2; ++axis) {
            EXPECT_LT(job.partBounds.min[axis], job.bounds.min[axis]);
            EXPECT_GT(job.partBounds.max[axis], job.bounds.max[axis]);
        }
        EXPECT_EQ(job.partBounds.min.z, 0.0f);
        EXPECT_EQ(job.partBounds.max.z, job.bounds.max.z);
    }

    const PrintJob model =
        PrintJobLoader::jobSynchronously(readFixture("cube20.stl"), "cube20.stl", GcodeParser(), STLSlicer());
    EXPECT_EQ(model.partBounds, (BoundingBox{{0, 0, 0}, {20, 20, 20}}));
    EXPECT_EQ(model.partBounds, model.bounds);
}

// Bambu Studio writes the configuration block that Creality Print (of the same family) writes at
// the end at the top, before a start code that draws a purge line: read either way, the print has
// the layers it declares.
TEST(PrintMeasures, AConfigurationBlockFirstAddsNoLayer)
{
    const auto bytes = readFixture("real-klipper/creality-print-5.1-klipper.gcode");
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::size_t begin = text.find("; CONFIG_BLOCK_START");
    const std::size_t endLine = text.find("; CONFIG_BLOCK_END");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(endLine, std::string::npos);
    const std::size_t end = text.find('\n', endLine) + 1;
    const std::string block = text.substr(begin, end - begin);
    ASSERT_NE(block.find("; before_layer_change_gcode = ;BEFORE_LAYER_CHANGE"), std::string::npos);
    const std::size_t firstMarker = text.find(";LAYER_CHANGE");
    ASSERT_LT(firstMarker, begin);
    const std::string purge = "G1 Z0.3 F1200\nG1 X10 Y5 F6000\nG1 X60 Y5 E5 F1200\n";
    const std::string configurationFirst =
        block + text.substr(0, firstMarker) + purge + text.substr(firstMarker, begin - firstMarker) + text.substr(end);

    ASSERT_NE(text.find("; total layer number: 20"), std::string::npos);
    for (const std::string* file : {&text, &configurationFirst}) {
        SCOPED_TRACE(file == &text ? "as written" : "configuration first");
        const PrintJob job = parseText(*file);
        ASSERT_EQ(job.layers.size(), 20u);
        EXPECT_NEAR(job.layers.front().z, 0.2, 1e-6);
        EXPECT_NEAR(job.layers.back().z, 4.0, 1e-6);
    }
}

// Cura's stock start code for Creality printers draws its purge lines by the bed's edge; drawn
// higher than the first layer, they leave the first layer's height as the slicer set it.
TEST(PrintMeasures, PurgeLinesDrawnHigherLeaveTheFirstLayerItsHeight)
{
    const auto bytes = readFixture("cube-cura-0.2mm.gcode");
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::size_t firstLayer = text.find(";LAYER:0");
    ASSERT_NE(firstLayer, std::string::npos);
    std::string start = text.substr(0, firstLayer);
    int raised = 0;
    for (std::size_t at = start.find(" Z0.3 "); at != std::string::npos; at = start.find(" Z0.3 ", at)) {
        start.replace(at, 6, " Z0.6 ");
        ++raised;
    }
    ASSERT_EQ(raised, 5);
    const PrintJob job = parseText(start + text.substr(firstLayer));
    ASSERT_EQ(job.layers.size(), 100u);
    EXPECT_NEAR(job.layers.front().z, 0.3, 1e-6);
    EXPECT_NEAR(job.partBounds.size().z, 20.1f, 0.02f);
}
