// What files say of the machine and its layers beyond their moves: the printer's names and bed,
// the first layer's thickness, heads and flows, and the layer markers of FlashPrint and KISSlicer.

#include "GcodeCore/ExtrusionBounds.h"
#include "GcodeCore/HeaderReader.h"
#include "GcodeCore/SlicerComments.h"
#include "GcodeCore/ToolCommand.h"

#include "GcodeTestSupport.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

// A square of side `side` at `z`, extruding 1 mm of filament per side (relative E).
std::string square(double x, double y, double side, double z)
{
    // The move to the corner has no E and so is a travel; the four sides then add 4 mm of filament
    // in all. This holds only after an M83 in the text, since with absolute E the repeated E1
    // would extrude nothing after the first side. Later moves name one axis each and keep the
    // others.
    std::string text = "G1 X" + std::to_string(x) + " Y" + std::to_string(y) + " Z" + std::to_string(z) + " F3000\n";
    text += "G1 X" + std::to_string(x + side) + " E1\n";
    text += "G1 Y" + std::to_string(y + side) + " E1\n";
    text += "G1 X" + std::to_string(x) + " E1\n";
    text += "G1 Y" + std::to_string(y) + " E1\n";
    return text;
}

// A delta's bed as PrusaSlicer writes it: a circle of `corners` points.
std::string roundBed(double radius, int corners)
{
    // The text is what follows the semicolon, so it begins with the blank that PrusaSlicer writes
    // there.
    std::string text = " bed_shape = ";
    for (int i = 0; i < corners; ++i) {
        // The points start at angle 0 and are spread evenly. With 72 corners each step is 5°, so
        // corners also fall on 90°, 180° and 270°, and a radius of 100 gives a box from -100 to
        // 100 on both axes.
        const double angle = 2.0 * 3.14159265358979323846 * i / corners;
        if (i > 0) {
            text += ',';
        }
        text += std::to_string(radius * std::cos(angle));
        text += 'x';
        text += std::to_string(radius * std::sin(angle));
    }
    return text;
}

} // namespace

TEST(SlicerMachineFacts, EveryNameOfThePrinterIsKept)
{
    struct Case {
        const char* name;
        std::vector<std::string> comments;
        std::optional<std::string> model;
        std::vector<std::string> aliases;
    };
    // The comments come without their semicolon, in the order they have in the file. The
    // printer_model or TARGET_MACHINE.NAME text becomes the model, and a settings name goes to the
    // aliases.
    const Case cases[] = {
        {"Orca's generic model with its settings name",
         {" printer_model = Generic Klipper Printer", " printer_settings_id = Creality@K1"},
         "Generic Klipper Printer",
         {"Creality@K1"}},
        {"Cura's machine name", {"TARGET_MACHINE.NAME:Creality K1 Max"}, "Creality K1 Max", {}},
        {"a name repeated in the footer is kept once",
         {" printer_model = MINI", " printer_settings_id = Original Prusa MINI & MINI+", " printer_model = MINI",
          " printer_settings_id = Original Prusa MINI & MINI+"},
         "MINI",
         {"Original Prusa MINI & MINI+"}},
        {"empty names are none", {" printer_model = ", " printer_settings_id = "}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader gathers facts over several comments, so each case needs a new one or names
        // would carry over from the case before.
        HeaderReader reader;
        for (const std::string& comment : c.comments) {
            reader.read(comment);
        }
        EXPECT_EQ(reader.printerModel, c.model);
        EXPECT_EQ(reader.printerAliases, c.aliases);
    }
}

TEST(SlicerMachineFacts, TheDeclaredBed)
{
    struct Case {
        const char* name;
        std::vector<std::string> comments;
        std::optional<BedArea> bed;
    };
    // A shape becomes the box around its points: 0x-4 to 250x210 gives the corners (0, -4) and
    // (250, 210). For a centred machine, a width of 200 and a depth of 100 are halved to both
    // sides, giving -100 to 100 and -50 to 50. A lone width, a box without extent and a text
    // without points give no bed.
    const Case cases[] = {
        {"PrusaSlicer's bed shape", {" bed_shape = 0x0,180x0,180x180,0x180"}, BedArea{{0, 0}, {180, 180}}},
        {"the MK4's, below Y 0", {" bed_shape = 0x-4,250x-4,250x210,0x210"}, BedArea{{0, -4}, {250, 210}}},
        {"Orca's printable area", {" printable_area = 0x0,300x0,300x300,0x300"}, BedArea{{0, 0}, {300, 300}}},
        {"a delta's, centred", {" bed_shape = -100x-100,100x-100,100x100,-100x100"}, BedArea{{-100, -100}, {100, 100}}},
        {"Cura's width and depth", {"machine_width = 235", "machine_depth = 225"}, BedArea{{0, 0}, {235, 225}}},
        {"Cura's centred machine",
         {"machine_width = 200", "machine_depth = 100", "machine_center_is_zero = True"},
         BedArea{{-100, -50}, {100, 50}}},
        {"a round bed of many corners", {roundBed(100.0, 72)}, BedArea{{-100, -100}, {100, 100}}},
        {"a width alone is no bed", {"machine_width = 235"}, std::nullopt},
        {"a shape without size", {" bed_shape = 0x0,0x0"}, std::nullopt},
        {"a shape that is no list of points", {" bed_shape = round"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderReader reader;
        for (const std::string& comment : c.comments) {
            reader.consume(comment);
        }
        // Asked only after the last comment, because width, depth and the centring flag arrive on
        // lines of their own.
        EXPECT_EQ(reader.declaredBed(), c.bed);
    }
}

TEST(SlicerMachineFacts, TheFirstLayersThickness)
{
    struct Case {
        const char* name;
        std::vector<std::string> comments;
        std::optional<double> height;
    };
    // A percentage is taken of the layer height: 150% of 0.2 is 0.3. Among HEIGHT markers the
    // first counts, since 0.2 belongs to a later layer, but a configured first layer wins over the
    // marker even when it comes after it. A layer height by itself says nothing about the first
    // layer.
    const Case cases[] = {
        {"PrusaSlicer's", {" first_layer_height = 0.3"}, 0.3},
        {"Orca's", {" initial_layer_print_height = 0.25"}, 0.25},
        {"Cura's", {"layer_height_0 = 1.3"}, 1.3},
        {"Slic3r's share of the layer height", {" layer_height = 0.2", " first_layer_height = 150%"}, 0.3},
        {"the first layer's own marker", {"HEIGHT:0.32", "HEIGHT:0.2"}, 0.32},
        {"the configuration over the marker", {"HEIGHT:0.32", " first_layer_height = 0.2"}, 0.2},
        {"none", {" layer_height = 0.2"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderReader reader;
        for (const std::string& comment : c.comments) {
            reader.consume(comment);
        }
        const auto height = reader.firstLayerHeight();
        // Both sides must agree on whether there is a height; otherwise the dereference of the
        // expected value below could meet an empty optional.
        ASSERT_EQ(height.has_value(), c.height.has_value());
        if (height) {
            EXPECT_NEAR(*height, *c.height, 1e-9);
        }
    }
}

TEST(SlicerMachineFacts, AThickFirstLayerLiesOnTheBed)
{
    struct Case {
        const char* name;
        std::string text;
        float bottom;
        float top;
    };
    // The layers lie at 1.3, 2.3 and 3.3. A declared first layer of 1.3 reaches down to 0.
    // Undeclared, the height of 1 would leave 0.3, which still counts as lying on the bed. A
    // declared 0.3 leaves a gap of 1.0, so the part truly starts there.
    const std::string layers = ";LAYER:0\n" + square(10, 10, 20, 1.3) + ";LAYER:1\n" + square(10, 10, 20, 2.3) +
                               ";LAYER:2\n" + square(10, 10, 20, 3.3);
    const Case cases[] = {
        {"Cura's large nozzle, its first layer declared", ";Layer height: 1\n;layer_height_0 = 1.3\n" + layers, 0.0f,
         3.3f},
        {"its first layer not declared", ";Layer height: 1\n" + layers, 0.0f, 3.3f},
        {"a raised start with a declared first layer", ";Layer height: 1\n;layer_height_0 = 0.3\n" + layers, 1.0f,
         3.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Relative extrusion has to be set before the squares, which repeat E1 for each side.
        const PrintJob job = parseText("M83\n" + c.text);
        EXPECT_NEAR(job.partBounds.min.z, c.bottom, 1e-4);
        EXPECT_NEAR(job.partBounds.max.z, c.top, 1e-4);
    }
}

TEST(SlicerMachineFacts, ExtrusionBesideTheDeclaredBedIsNoPart)
{
    // PrusaSlicer without comments: an intro line at Y −3, then a 20 mm square, the bed declared
    // at the end of the file.
    const std::string start = "M83\nG1 Z0.2 F720\nG1 Y-3 F1000\nG1 X60 E9\nG1 X100 E12.5\n";
    struct Case {
        const char* name;
        std::string footer;
        float minY;
        float width;
    };
    // The intro line at Y -3 lies outside a bed that starts at Y 0, so only the square from 100 to
    // 120 is left, 20 mm wide. Without a bed nothing rules the line out, and the bounds run from X
    // 0 to X 120.
    const Case cases[] = {
        {"the bed declared", "; bed_shape = 0x0,250x0,250x210,0x210\n", 100.0f, 20.0f},
        {"no bed declared", "", -3.0f, 120.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The footer comes last, so the bed becomes known only after the extrusion it has to
        // judge.
        const PrintJob job = parseText(start + square(100, 100, 20, 0.2) + square(100, 100, 20, 0.4) + c.footer);
        EXPECT_NEAR(job.bounds.min.y, c.minY, 1e-4);
        EXPECT_NEAR(job.bounds.size().x, c.width, 1e-4);
        ASSERT_EQ(job.declaredBed.has_value(), !c.footer.empty());
    }
}

TEST(SlicerMachineFacts, FlowScalesWhatTheMachinePushes)
{
    struct Case {
        const char* name;
        const char* flow;
        double deposited;
    };
    // The square pushes 4 mm at full flow: 94% gives 3.76 and 50% gives 2. The prints use tool 0,
    // so a flow set for tool 1 changes nothing. A later value replaces the earlier one instead of
    // multiplying it, which is why S100 brings back the full 4 mm.
    const Case cases[] = {
        {"ideaMaker's compensation", "M221 S94\n", 4 * 0.94},
        {"the flow of the current tool", "M221 T0 S50\n", 2.0},
        {"another tool's flow", "M221 T1 S50\n", 4.0},
        {"back to full flow", "M221 S94\nM221 S100\n", 4.0},
        {"no value is no change", "M221\n", 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PrintJob job = parseText(std::string("M83\n") + c.flow + square(10, 10, 20, 0.2));
        EXPECT_NEAR(job.filamentLength, c.deposited, 1e-9);
    }
}

TEST(SlicerMachineFacts, ReplicatorGsHeadsKeepTheirOwnExtruderPositions)
{
    // Absolute E, each head at its own position, no G92 E0 between them.
    const std::string text = "M82\nM108 T0\nG1 X0 Y0 Z0.2 F3000\nG1 X20 E10\nG1 Y20 E20\n"
                             "M108 T1\nG1 X0 Y0 F3000\nG1 X20 E5\nG1 Y20 E10\n"
                             "M108 T0\nG1 X0 Y0\nG1 X20 E30\n";
    // Head 0 goes to E20, head 1 from 0 to 10, and head 0 then continues from its own 20 to 30: 30
    // mm and 10 mm, 40 in all. With one position for both heads, the step from 20 to E5 would look
    // like a retraction and the sums would differ.
    const PrintJob job = parseText(text);
    EXPECT_NEAR(job.filamentLength, 40.0, 1e-9);
    EXPECT_EQ(job.usedTools, (std::vector<int>{0, 1}));
    // Two slots for the two heads; segment.tool is used as the index and so has to be 0 or 1.
    std::vector<double> byTool(2, 0.0);
    for (const Segment& segment : allSegments(job)) {
        byTool[segment.tool] += segment.extrusion;
    }
    EXPECT_NEAR(byTool[0], 30.0, 1e-6);
    EXPECT_NEAR(byTool[1], 10.0, 1e-6);

    struct Case {
        const char* line;
        std::optional<long> head;
    };
    // A head is chosen only by a T with a number that is not negative. A T behind the semicolon
    // belongs to the comment, and other parameters such as R do not count.
    const Case cases[] = {
        {"M108 T1", 1},
        {"M108 T0 ; right", 0},
        {"M108", std::nullopt},
        {"M108 R3.0", std::nullopt},
        {"M108 T-1", std::nullopt},
        {"M108 ; T1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ToolCommand::selectedHead(108, c.line), c.head);
    }
    // M104 uses its T to say which heater a temperature is for, so it selects no head.
    EXPECT_FALSE(ToolCommand::selectedHead(104, "M104 T1").has_value());
}

TEST(SlicerMachineFacts, FlashPrintsLayerCommentsGiveThicknessesNotNumbers)
{
    struct Case {
        const char* text;
        std::optional<long> number;
    };
    // A decimal point makes the text a thickness, so 0.20 may not be read as layer 0. A whole
    // number may stand alone or be followed by a blank and more words, but not by a comma.
    const Case cases[] = {
        {"0.20", std::nullopt}, {"0.3", std::nullopt}, {"12", 12}, {" 3 (0.2 @ 0.6)", 3}, {"4,", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SlicerComments::markedLayerNumber(c.text), c.number);
    }

    std::string text = "M83\n;layer_count: 4\n";
    for (int layer = 0; layer < 4; ++layer) {
        // All four markers carry the same 0.20, so nothing in their text tells the layers apart;
        // only their places in the file and the rising Z do.
        text += ";layer:0.20\n" + square(10, 10, 20, 0.2 * (layer + 1));
    }
    const PrintJob job = parseText(text);
    EXPECT_EQ(job.layers.size(), 4u);
    // No such warning means that the layers came from the markers and not from watching Z.
    EXPECT_EQ(findWarning(job, ParseWarning::Code::layerDetectionFellBackToZ), nullptr);
}

TEST(SlicerMachineFacts, KISSlicersLayerObjectsKeepTwoObjectsApart)
{
    struct Case {
        const char* text;
        std::optional<SlicerComments::LayerObjectMarker> marker;
    };
    // Z is required and the thickness is optional. The closing marker repeats a Z but opens
    // nothing, so it gives no result.
    const Case cases[] = {
        {"BEGIN_LAYER_OBJECT Z=0.263 Z_THICKNESS=0.263", SlicerComments::LayerObjectMarker{0.263, 0.263}},
        {"BEGIN_LAYER_OBJECT Z=0.55", SlicerComments::LayerObjectMarker{0.55, std::nullopt}},
        {"END_LAYER_OBJECT Z=0.55", std::nullopt},
        {"BEGIN_LAYER_OBJECT", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SlicerComments::layerObjectMarker(c.text), c.marker);
    }

    // Two objects, at 0.263 and 0.278 mm layers: their heights come within 0.04 mm of each other.
    std::string text = "; KISSlicer - PRO\n; version 2.0.7\n; layer_thickness_mm = 0.263\nM83\n";
    // Counts the opening markers, 6 layers for 2 objects, so 12 layers are expected.
    int markers = 0;
    for (int layer = 1; layer <= 6; ++layer) {
        // The objects cover X 10 to 30 and X 60 to 80. In layer 1 they lie at 0.263 and 0.278,
        // only 0.015 mm apart, so putting layers together by height could merge the two objects.
        for (const auto& [thickness, x] : {std::pair{0.263, 10.0}, std::pair{0.278, 60.0}}) {
            const double z = thickness * layer;
            text += "; BEGIN_LAYER_OBJECT z=" + std::to_string(z) + " z_thickness=" + std::to_string(thickness) + "\n" +
                    square(x, 10, 20, z) + "; END_LAYER_OBJECT z=" + std::to_string(z) + "\n";
            ++markers;
        }
    }
    const PrintJob job = parseText(text);
    EXPECT_EQ(job.layers.size(), std::size_t(markers));
    ASSERT_TRUE(job.layerHeight.has_value());
    // The declared thickness must win, because the steps between the interleaved heights of two
    // objects are not the thickness of either.
    EXPECT_DOUBLE_EQ(*job.layerHeight, 0.263);
    ASSERT_TRUE(job.slicer.has_value());
    EXPECT_EQ(job.slicer->name, "KISSlicer");
    EXPECT_EQ(job.slicer->version, "2.0.7");
    // The lowest layer, at 0.263 with a thickness of 0.263, reaches down to the bed.
    EXPECT_NEAR(job.partBounds.min.z, 0.0, 1e-4);
}

TEST(SlicerMachineFacts, SlicersAreNamedWithTheirVersions)
{
    struct Case {
        std::vector<std::string> comments;
        const char* name;
        std::optional<std::string> version;
    };
    // Name and version may come in separate comments, as with KISSlicer, whose platform line lies
    // between them. In "version 2 a 2.0.6 Win64" the full 2.0.6 is wanted, not the 2 before it.
    // Letters within a version stay, as in 3.0.D24, while the full stop that ends a sentence is
    // dropped.
    const Case cases[] = {
        {{" Generated by Kiri:Moto 3.0.D24"}, "Kiri:Moto", "3.0.D24"},
        {{" Generated by Kiri:Moto 4.7.0"}, "Kiri:Moto", "4.7.0"},
        {{" KISSlicer - FREE", " Windows", " version 2 a 2.0.6 Win64"}, "KISSlicer", "2.0.6"},
        {{" KISSlicer - FREE", " Linux", " version 1.5 Release Linux64"}, "KISSlicer", "1.5"},
        {{" IceSL 2.5.1"}, "IceSL", "2.5.1"},
        {{" generated by PrusaSlicer 2.7.1."}, "PrusaSlicer", "2.7.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comments.front());
        HeaderReader reader;
        for (const std::string& comment : c.comments) {
            reader.read(comment);
        }
        // The name and version are read through the optional below, so an unrecognised slicer has
        // to end the test here.
        ASSERT_TRUE(reader.slicer.has_value());
        EXPECT_EQ(reader.slicer->name, c.name);
        EXPECT_EQ(reader.slicer->version, c.version);
    }
}

TEST(SlicerMachineFacts, TheRealFilesDeclareTheirPrinterAndBed)
{
    struct Case {
        const char* file;
        const char* model;
        std::vector<std::string> aliases;
        std::optional<BedArea> bed;
    };
    // For the Cura file no bed is expected, although its printer is named; the model alone may not
    // lead to an assumed bed.
    const Case cases[] = {
        {"real/mini_cube_prusaslicer2.6.0_mini.gcode",
         "MINI",
         {"Original Prusa MINI & MINI+"},
         BedArea{{0, 0}, {180, 180}}},
        {"real/mini_cube_prusaslicer2.8.1_mk4s.gcode",
         "MK4S",
         {"Original Prusa MK4S 0.4 nozzle"},
         BedArea{{0, 0}, {250, 210}}},
        {"real-klipper/cura-5.9-klipper.gcode", "Creality K1 Max", {}, std::nullopt},
        {"real-klipper/creality-print-5.1-klipper.gcode", "Creality K1 Max", {}, BedArea{{0, 0}, {300, 300}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const PrintJob job = GcodeParser().parseSynchronously(test::fixturePath(c.file), {});
        EXPECT_EQ(job.printerModel, c.model);
        EXPECT_EQ(job.printerAliases, c.aliases);
        EXPECT_EQ(job.declaredBed, c.bed);
    }
}

TEST(SlicerMachineFacts, APrusaSlicerCubeWithoutCommentsMeasuresItsPartAlone)
{
    // The cube as PrusaSlicer writes it without its comments: no feature, layer or width marker,
    // its configuration block (and bed shape) kept at the end.
    std::ifstream in(test::fixturePath("cube-prusaslicer-0.2mm.gcode"), std::ios::binary);
    std::string text;
    for (std::string line; std::getline(in, line);) {
        // Feature, layer and width markers have no blank after the semicolon, while configuration
        // lines do. Dropping the former keeps the bed shape and the rest of the configuration
        // block.
        if (line.size() >= 2 && line[0] == ';' && line[1] != ' ') {
            continue;
        }
        // getline removes the line end, so it is put back to keep the commands apart.
        text += line + '\n';
    }
    const PrintJob job = parseText(text);
    ASSERT_TRUE(job.declaredBed.has_value());
    // The warning is expected here: with the layer markers gone, only the Z moves are left to find
    // layers by.
    EXPECT_EQ(findWarning(job, ParseWarning::Code::layerDetectionFellBackToZ) != nullptr, true);
    // The intro line runs from X 60 to X 100 at Y −3; the cube is 20 mm wide, its skirt 3 mm
    // around it (nothing tells it from the part without the feature comments).
    EXPECT_NEAR(job.partBounds.size().x, 27.1f, 0.2f);
    EXPECT_NEAR(job.partBounds.size().y, 27.1f, 0.2f);
    // The intro line at Y -3 would pull the minimum below zero; a value above 90 shows that the
    // declared bed kept it out of the bounds.
    EXPECT_GT(job.bounds.min.y, 90.0f);
}
