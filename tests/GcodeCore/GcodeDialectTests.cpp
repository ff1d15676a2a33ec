// What real printers' files hold beyond plain G-code words: firmware macros and meta commands,
// parenthesised comments, old line ends, printer commands spelt as tools, older feature comments,
// files that end without a line feed, and moves read in the wrong extrusion mode.

#include "GcodeCore/GcodeParser.h"

#include "GcodeTestSupport.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

using Code = ParseWarning::Code;

// Keeps the job's order and repeats, so a comparison with a list checks which warnings came, how
// many and in what order. Comparing with an empty list demands a clean read.
std::vector<Code> warningCodes(const PrintJob& job)
{
    std::vector<Code> codes;
    for (const auto& warning : job.warnings) {
        codes.push_back(warning.code());
    }
    return codes;
}

// Reads the text through parseStream in pieces of at most `piece` bytes.
PrintJob streamText(std::string_view text, std::size_t piece)
{
    // The position lives outside the lambda because each call must continue where the last one
    // stopped. At the end of the text the count becomes 0, which is how the reader reports that
    // nothing is left; a piece of 0 would report that at once, so it must be positive.
    std::size_t at = 0;
    const GcodeParser::ReadSome readSome = [&](std::span<std::byte> into) {
        const std::size_t count = std::min({piece, into.size(), text.size() - at});
        std::memcpy(into.data(), text.data() + at, count);
        at += count;
        return count;
    };
    return GcodeParser().parseStream(readSome, std::int64_t(text.size()), "test.gcode");
}

// Replaces one character by a string rather than by another character, since a line feed may have
// to become the two bytes of CR LF.
std::string replaced(std::string text, char from, std::string_view to)
{
    std::string out;
    for (const char c : text) {
        if (c == from) {
            out += to;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

TEST(GcodeDialect, ExtendedCommandsMoveNothingAndRaiseNoWarning)
{
    const std::string moves = "G1 X10 Y10 E1 F1200\nG1 X20 Y10 E2\n";
    // E is absolute here, so the two moves feed 1 mm each and end at X20. If a word such as the E9
    // or X40 of an inserted line were obeyed, the second move's extrusion or the path would differ
    // from this reference.
    const auto reference = parseText(moves);
    const char* const lines[] = {
        "START_PRINT EXTRUDER_TEMP=200 BED_TEMP=60",
        "EXCLUDE_OBJECT_DEFINE NAME=cube_id_0 CENTER=20,20 POLYGON=[[10,10],[30,10],[30,30]]",
        "EXCLUDE_OBJECT_START NAME=cube_id_0",
        "SET_VELOCITY_LIMIT ACCEL=1000 ACCEL_TO_DECEL=500",
        "SET_PRINT_STATS_INFO TOTAL_LAYER=20",
        "TIMELAPSE_TAKE_FRAME",
        "END_PRINT",
        "print_start EXT_TEMP=270 BED_TEMP=105 CHAMBER=15",
        "set global.cancelled = false",
        "if move.axes[2].homed",
        "else",
        "abort \"Z not homed\"",
        "echo \"X\" ^ move.axes[0].machinePosition",
        "_CLIENT_VARIABLE X=10 E=5",
        "  \tG_MOVE X40 Y40 E9",
    };
    // Each line stands between the two moves, where a change of position, extruder or mode would
    // show in the second one. The list holds upper-case and lower-case macros, expressions with
    // brackets and quotes, and names that begin like a command, such as G_MOVE after blanks.
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const auto job = parseText("G1 X10 Y10 E1 F1200\n" + std::string(line) + "\nG1 X20 Y10 E2\n");
        EXPECT_EQ(warningCodes(job), std::vector<Code>{});
        const auto segments = allSegments(job);
        ASSERT_EQ(segments.size(), allSegments(reference).size());
        for (std::size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].to, allSegments(reference)[i].to);
            EXPECT_EQ(segments[i].extrusion, allSegments(reference)[i].extrusion);
        }
        EXPECT_EQ(job.filamentLength, reference.filamentLength);
    }
}

TEST(GcodeDialect, MalformedWordsStillWarnAndGluedWordsStayValid)
{
    struct Case {
        const char* line;
        bool warned;
    };
    // A number with two decimal points and a coordinate of two million are refused with a warning.
    // Words without blanks, lower-case letters, a command without parameters and a line of bare
    // coordinates are all valid and must stay quiet.
    const Case cases[] = {
        {"G1 X1.5.5 E2", true},  {"G1 X2000000 E2", true}, {"G1X10Y20E0.5", false},
        {"g1x10y20e0.5", false}, {"M84", false},           {"X10 Y20", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The line under test sits between two good moves, so the file still has something to read
        // even when that line is refused.
        const auto job = parseText(std::string("G1 X1 E0.1 F600\n") + c.line + "\nG1 X5 E3\n");
        EXPECT_EQ(findWarning(job, Code::invalidNumbers) != nullptr, c.warned);
    }
    // Silence alone would not prove that glued words were split rightly, so the values are checked
    // too: X10, Y20 and E0.5 must each arrive.
    const auto glued = allSegments(parseText("G1 F600\nG1X10Y20E0.5\n"));
    ASSERT_EQ(glued.size(), 1u);
    EXPECT_EQ(glued[0].to, glm::vec3(10, 20, 0));
    EXPECT_FLOAT_EQ(glued[0].extrusion, 0.5f);
}

TEST(GcodeDialect, RealKlipperPrintsRaiseNoWarning)
{
    const auto cura = GcodeParser().parseSynchronously(test::fixturePath("real-klipper/cura-5.9-klipper.gcode"), {});
    EXPECT_EQ(warningCodes(cura), std::vector<Code>{});
    // The source is checked along with the number, because a recalculated time could come close to
    // the slicer's and hide that its header was not read.
    EXPECT_EQ(cura.durationSource, PrintJob::DurationSource::slicer);
    EXPECT_DOUBLE_EQ(cura.estimatedDuration.count(), 2848.0);
    EXPECT_EQ(cura.layers.size(), 25u);

    // Complete, though its last line has no line feed.
    const auto creality =
        GcodeParser().parseSynchronously(test::fixturePath("real-klipper/creality-print-5.1-klipper.gcode"), {});
    EXPECT_EQ(warningCodes(creality), std::vector<Code>{});
    EXPECT_EQ(creality.layers.size(), 20u);
    EXPECT_EQ(creality.durationSource, PrintJob::DurationSource::slicer);
    // 39 minutes and 16 seconds, 2356 s in all.
    EXPECT_DOUBLE_EQ(creality.estimatedDuration.count(), 39 * 60 + 16.0);
}

// A missing final line feed is no proof of a cut. What decides is the last line itself and what
// came before it: a command or macro that ends a print is complete, and so is a comment after one,
// or a comment that closes the slicer's configuration.
TEST(GcodeDialect, AnUnterminatedLastLineWarnsOnlyWhenTheFileWasCut)
{
    const std::string moves = "G1 X10 Y10 E1 F600\nG1 X20 E2\n";
    struct Case {
        const char* name;
        std::string last;
        bool truncated;
        std::string before = {}; // whole lines between the moves and the last one
    };
    // The same comment, gcode_lines, appears twice with opposite answers: it is fine after
    // END_PRINT and a cut amid the moves. Printing that resumes after M84 cancels the end that M84
    // marked, and EXCLUDE_OBJECT_END closes one object, not the print.
    const Case cases[] = {
        {"a comment after the end macro", "; gcode_lines = 46742", false, "END_PRINT\n"},
        {"a comment after motors off", "; filament used [mm] = 2.0", false, "M84\n"},
        {"a comment after the configuration's end", "; prusaslicer_config = end", false},
        {"a comment after Bambu's block end", "; CONFIG_BLOCK_END", false},
        {"a comment cut amid the print", ";TY", true},
        {"a comment amid the print", "; gcode_lines = 46742", true},
        {"a comment after motors off and more print", ";TYPE:Perimeter", true, "M84\nG1 X30 E3\n"},
        {"a comment after an object's end", ";TYPE:Perimeter", true, "EXCLUDE_OBJECT_END NAME=part_1\n"},
        {"motors off with a comment", "M84 ; disable steppers", false},
        {"motors off", "M18", false},
        {"program end", "M2", false},
        {"program end M30", "M30", false},
        {"end macro", "END_PRINT", false},
        {"other end macro", "PRINT_END", false},
        {"a cut move", "G1 X2", true},
        {"a cut temperature", "M104 S2", true},
        {"a cut macro", "SET_VELOCITY_LIMIT AC", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = moves + c.before + c.last;
        const auto job = parseText(text);
        const auto* warning = findWarning(job, Code::truncatedFile);
        EXPECT_EQ(warning != nullptr, c.truncated);
        if (warning) {
            EXPECT_EQ(warning->atLine(), 3 + std::ranges::count(c.before, '\n'));
        }
        // Pieces of 7 bytes split most of these lines, so the end of a piece must not be taken for
        // the end of the file.
        const auto streamed = streamText(text, 7);
        EXPECT_EQ(findWarning(streamed, Code::truncatedFile) != nullptr, c.truncated);
    }
    const auto cutMove = parseText("G1 X10 F600\nG1 X2");
    ASSERT_NE(findWarning(cutMove, Code::truncatedFile), nullptr);
    EXPECT_EQ(findWarning(cutMove, Code::truncatedFile)->atLine(), 2);
}

// A real print cut at half its bytes, inside one of the feature comments it writes all along.
TEST(GcodeDialect, ARealPrintCutInsideACommentWarnsOfTheCut)
{
    const auto bytes = test::readWholeFile(test::fixturePath("bracket-prusaslicer-0.2mm.gcode"));
    const std::string_view whole(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The search starts at the middle and includes the line feed, so it finds a comment that
    // begins a line. Adding 4 keeps the line feed and the three characters after it.
    const std::size_t feature = whole.find("\n;TYPE:", whole.size() / 2);
    ASSERT_NE(feature, std::string_view::npos);
    const std::string_view cut = whole.substr(0, feature + 4); // "…\n;TY"
    const auto job = parseText(cut);
    const auto* warning = findWarning(job, Code::truncatedFile);
    ASSERT_NE(warning, nullptr);
    // The cut text ends inside a line, which no line feed has counted yet, hence the 1 added.
    EXPECT_EQ(warning->atLine(), std::ranges::count(cut, '\n') + 1);
    // The uncut file is the control: without it, a parser that warned on every file would pass.
    EXPECT_EQ(findWarning(parseText(whole), Code::truncatedFile), nullptr);
}

// A real Cura print with its header as CuraEngine leaves it unfilled: its time is the recalculated one.
TEST(GcodeDialect, CurasUnfilledHeaderTakesTheRecalculatedTime)
{
    const auto bytes = test::readWholeFile(test::fixturePath("cube-cura-0.2mm.gcode"));
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::size_t time = text.find(";TIME:");
    ASSERT_NE(time, std::string::npos);
    // Replaces up to but not including the line feed, so the header's next line stays a line of
    // its own.
    text.replace(time, text.find('\n', time) - time, ";TIME:6666");
    const auto unfilled = parseText(text);
    EXPECT_EQ(unfilled.durationSource, PrintJob::DurationSource::computed);
    // An upper bound below the placeholder shows that it was not used, and the lower bound that a
    // time was really worked out from the moves.
    EXPECT_LT(unfilled.estimatedDuration.count(), 6666.0);
    EXPECT_GT(unfilled.estimatedDuration.count(), 0.0);

    // The placeholder is still in the text after this header, so the second read shows that a time
    // given in the other form wins and is not displaced by the later ;TIME: line.
    text.insert(0, ";Header Start\n;estimated_time(s): 579.94\n;Header End\n");
    const auto luban = parseText(text);
    EXPECT_EQ(luban.durationSource, PrintJob::DurationSource::slicer);
    EXPECT_DOUBLE_EQ(luban.estimatedDuration.count(), 579.94);
}

// UltiGCode's E counts mm³ of material; its firmware knows the filament, 2.85 mm unless the file says.
TEST(GcodeDialect, UltiGcodesExtrusionIsAVolumeOfMaterial)
{
    // E climbs to 55, goes back to 50 and ends at 63, so the net feed is 63 and the one retraction
    // is 5, both in whatever unit the flavor gives E.
    const std::string moves = ";LAYER:0\nG1 X10 Y10 F3000\nG1 X50 Y10 E20 F1800\nG1 X50 Y50 E40\n"
                              ";LAYER:1\nG1 Z0.4\nG1 X10 Y50 E55\nG1 E50\nG1 X10 Y10 E63\n";
    struct Case {
        const char* name;
        std::string header;
        double diameter;
        double length; // mm of filament
    };
    const double area285 = std::numbers::pi * 2.85 * 2.85 / 4.0;
    const double area175 = std::numbers::pi * 1.75 * 1.75 / 4.0;
    // At 2.85 mm the filament's cross-section is about 6.38 mm², so 63 mm³ is about 9.88 mm of it;
    // at 1.75 mm it is about 26.19 mm. Marlin's case is the control, where E is already a length
    // and stays 63 mm.
    const Case cases[] = {
        {"UltiGCode", ";FLAVOR:UltiGCode\n;TIME:120\n;MATERIAL:63\n;MATERIAL2:0\n", 2.85, 63.0 / area285},
        {"UltiGCode for 1.75 mm", ";FLAVOR:UltiGCode\n;MATERIAL:63\n;filament_diameter = 1.75\n", 1.75, 63.0 / area175},
        {"Marlin", ";FLAVOR:Marlin\n;TIME:120\n", 1.75, 63.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto job = parseText(c.header + moves);
        EXPECT_DOUBLE_EQ(job.filament.diameter, c.diameter);
        EXPECT_NEAR(job.filamentLength, c.length, 1e-6);
        ASSERT_FALSE(allRetractions(job).empty());
        // The retraction must be converted by the same factor as the feed: 5 mm³ becomes about
        // 0.78 mm at 2.85 mm, and stays 5 mm for Marlin.
        EXPECT_NEAR(allRetractions(job).front().length, 5.0 * c.length / 63.0, 1e-5);
    }
    // The mass is that of the volume the file names, 63 mm³.
    const auto ulti = parseText(cases[0].header + moves);
    EXPECT_NEAR(ulti.filamentMass(), 63.0 / 1000.0 * ulti.filament.density, 1e-4);
}

// A flood of extruder-only moves (one move, then the same retraction line on and on) is kept as
// one event and one retraction, and each line counts toward the segment limit.
TEST(GcodeDialect, AFloodOfExtruderOnlyMovesIsKeptCompactlyAndCounted)
{
    constexpr int lines = 1'000'000;
    std::string flood = "M83\nG1 X10 Y10 E1 F600\n";
    // Each appended line is 7 bytes, so 8 per line spares the string from regrowing during the
    // loop.
    flood.reserve(flood.size() + std::size_t(lines) * 8);
    for (int i = 0; i < lines; ++i) {
        flood += "G1 E-1\n";
    }
    const auto job = parseText(flood);
    EXPECT_EQ(job.motionEvents.size(), 1u);
    // Merging must add the amounts up, not keep the first or last one: a million lines of -1 give
    // -1,000,000.
    EXPECT_DOUBLE_EQ(job.motionEvents.front().amount, -double(lines));
    ASSERT_EQ(allRetractions(job).size(), 1u);
    EXPECT_FLOAT_EQ(allRetractions(job).front().length, float(lines));
    // What the job holds for them: a few records, not one per line.
    const std::size_t held =
        job.motionEvents.capacity() * sizeof(MotionEvent) + allRetractions(job).size() * sizeof(Retraction);
    EXPECT_LT(held, std::size_t(1024));
    // The clock still takes every line's time: 1 mm at 600 mm/min is 0.1 s.
    EXPECT_NEAR(job.estimatedDuration.count(), lines * 0.1 + std::sqrt(200.0) / 10.0, 1e-3 * lines * 0.1);

    GcodeParser::Configuration limited;
    // The flood leaves only a few records, so a limit of 1,000 can be reached only if the lines
    // themselves are counted. Otherwise merging would let a file of any length past the limit.
    limited.maximumSegments = 1'000;
    const auto stopped = parseText(flood, limited);
    EXPECT_NE(findWarning(stopped, Code::segmentLimitReached), nullptr);

    // Moves that differ are kept one by one, as before.
    const auto varied = parseText("M83\nG1 X10 Y10 E1 F600\nG1 E-1\nG1 E-0.5\nG1 E1.5 F300\nG4 S1\nG1 E-1 F300\n");
    // Four extruder moves and the dwell make five events; the three negative moves make the three
    // retractions. A different amount, feed rate or an event in between keeps neighbours apart.
    EXPECT_EQ(varied.motionEvents.size(), 5u);
    EXPECT_EQ(allRetractions(varied).size(), 3u);
}

TEST(GcodeDialect, CarriageReturnsEndLinesAsLineFeedsDo)
{
    std::string layers;
    // The blank line in each layer matters: with lone CRs it becomes two CRs in a row, which must
    // count as two line ends, while a CR LF pair must count as one.
    for (int layer = 1; layer <= 300; ++layer) {
        const std::string z = std::to_string(0.2 * layer);
        layers += ";LAYER_CHANGE\n;Z:" + z + "\nG1 Z" + z +
                  " F1200\n;TYPE:External perimeter\n"
                  "G1 X10 Y10 E1 F600\n\nG1 X20 Y10 E1 ; wall\nG1 X20 Y20 E1\n";
    }
    // Pieces read from a stream end at every offset: some split a CR LF pair.
    for (int padding = 0; padding < 12; ++padding) {
        // Each round shifts every later byte by one. Twelve rounds go through all five positions a
        // line end can have within the 5-byte pieces used below.
        const std::string text =
            "; generated by PrusaSlicer 2.8.1\n;" + std::string(std::size_t(padding), 'x') + "\nG90\nM83\n" + layers;
        const auto lf = parseText(text);
        for (const std::string_view ending : {"\r", "\r\n"}) {
            SCOPED_TRACE(std::string(ending == "\r" ? "CR" : "CR LF") + " after " + std::to_string(padding));
            const std::string other = replaced(text, '\n', ending);
            // The whole text and the streamed one are both held against the line-feed version, so
            // a pair split between two pieces must give the same segments, layers and warnings as
            // an unsplit one.
            for (const auto& job : {parseText(other), streamText(other, 5)}) {
                EXPECT_EQ(allSegments(job), allSegments(lf));
                EXPECT_EQ(job.layers.size(), lf.layers.size());
                EXPECT_EQ(job.warnings, lf.warnings);
                EXPECT_EQ(job.slicer, lf.slicer);
            }
        }
    }
    // The old Mac file that was refused as having no move.
    const auto loneCr = parseText("G1 X10 E1 F600\rG1 X20 E2\r");
    ASSERT_EQ(allSegments(loneCr).size(), 2u);
    // Both checks rest on the CR: it must raise the line count, and as the last byte it must count
    // as ending the final line.
    EXPECT_EQ(allSegments(loneCr)[1].sourceLine, 2);
    EXPECT_EQ(findWarning(loneCr, Code::truncatedFile), nullptr);
}

TEST(GcodeDialect, ParenthesisedCommentsAreNotRead)
{
    struct Case {
        const char* name;
        std::string text;
        std::string reference;
    };
    const std::string start = "G1 X10 Y10 E1 F1200\n";
    // Each text is paired with the same G-code without its comment, and both must read alike.
    // Comments nest, so the inner "(mm)" does not end the outer one and X7 stays unread. An
    // unclosed comment stops at its line's end, a semicolon within parentheses does not hide the
    // Y20 after them, and a parenthesis after a semicolon opens nothing.
    const Case cases[] = {
        {"after a reset", start + "G92 E0 (Reset after prime)\nG1 X20 E1\n", start + "G92 E0\nG1 X20 E1\n"},
        {"a word inside", start + "G1 X20 Y10 E2 F1200 (move Z5)\n", start + "G1 X20 Y10 E2 F1200\n"},
        {"a move inside", start + "(G1 X100 Y100 E50)\nG1 X20 E2\n", start + "G1 X20 E2\n"},
        {"a tool inside", start + "(T1 D=3.175 flat end mill)\nG1 X20 E2\n", start + "G1 X20 E2\n"},
        {"nested", start + "(<setting> carve Space_(mm): 2.0 X7 </setting>) G1 X20 E2\n", start + "G1 X20 E2\n"},
        {"words after it", start + "G1 (to X50) X20 E2\n", start + "G1 X20 E2\n"},
        {"glued to a number", start + "G1 X20(fast) E2\n", start + "G1 X20 E2\n"},
        {"unclosed", start + "G1 X20 E2 (Y80 E9\nG1 X30 E3\n", start + "G1 X20 E2\nG1 X30 E3\n"},
        {"a semicolon inside", start + "G1 X20 (a; b) Y20 E2\n", start + "G1 X20 Y20 E2\n"},
        {"inside a ; comment", start + "G1 X20 E2 ; (X80\nG1 X30 E3\n", start + "G1 X20 E2\nG1 X30 E3\n"},
        {"Skeinforge's settings", start + "(<layerThickness> 0.27 </layerThickness>)\nG1 X20 E2\n",
         start + "G1 X20 E2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto segments = allSegments(parseText(c.text));
        const auto expected = allSegments(parseText(c.reference));
        ASSERT_EQ(segments.size(), expected.size());
        for (std::size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].to, expected[i].to);
            EXPECT_EQ(segments[i].extrusion, expected[i].extrusion);
            EXPECT_EQ(segments[i].tool, expected[i].tool);
        }
        const auto job = parseText(c.text);
        // A T1 read from inside a comment could add a tool without changing a segment's end point,
        // so the list of tools is compared as well.
        EXPECT_EQ(job.usedTools, parseText(c.reference).usedTools);
        EXPECT_EQ(findWarning(job, Code::invalidNumbers), nullptr);
    }
}

TEST(GcodeDialect, PrinterCommandsSpeltAsToolsKeepTheTool)
{
    // T1000 must neither change the current tool nor enter the list of used ones.
    const auto job = parseText("G28\nT1000\nG1 Z0.2 F1200\nG1 X10 Y10 E1 F1200\nG1 X20 Y10 E2\n");
    for (const auto& segment : allSegments(job)) {
        EXPECT_EQ(segment.tool, 0);
    }
    EXPECT_EQ(job.usedTools, std::vector<int>{0});

    const auto ams =
        parseText("T2\nG1 X10 E1 F600\nT1100\nG1 X20 E2\nT255\nG1 X30 E3\nT3\nG1 X40 E4\nT254\nG1 X50 E5\n");
    std::vector<int> tools;
    for (const auto& segment : allSegments(ams)) {
        tools.push_back(segment.tool);
    }
    // T1100 and T255 leave tool 2 in place for the second and third moves, while T3 and T254 are
    // real changes. The boundary shown is therefore between 254 and 255.
    EXPECT_EQ(tools, (std::vector<int>{2, 2, 2, 3, 254}));
}

TEST(GcodeDialect, SimplifyThreeDBareFeatureNames)
{
    // The line printed at Y5 before the first layer comment primes the nozzle. G92 then resets E,
    // so the square's E1 to E4 feed 1 mm per side.
    const std::string start = "; G-Code generated by Simplify3D(R) Version 4.0.0\nG90\nM82\nG1 X10 Y5 F3000\n"
                              "G1 X100 Y5 E10 F1000\nG92 E0\n; layer 1, Z = 0.300\n";
    const std::string square = "G1 Z0.3 F1000\nG1 X110 Y110 F3000\nG1 X120 Y110 E1 F1200\nG1 X120 Y120 E2\n"
                               "G1 X110 Y120 E3\nG1 X110 Y110 E4\n";
    const auto job = parseText(start + "; outer perimeter\n" + square);
    const auto segments = allSegments(job);
    int outer = 0;
    for (const auto& segment : segments) {
        outer += segment.kind == SegmentKind::perimeterOuter ? 1 : 0;
    }
    // Only the four printed sides count, not the travel to the square. The bounds below are the
    // square's 10 by 10, so the priming line, 90 mm long, must stay out of them.
    EXPECT_EQ(outer, 4);
    EXPECT_EQ(job.bounds.size(), glm::vec3(10, 10, 0));

    struct Case {
        const char* comment;
        SegmentKind kind;
    };
    // Names match whatever their case and with or without the blank after the semicolon, but only
    // as the whole comment: the sentence that merely begins with "infill" gives no kind.
    const Case cases[] = {
        {"; outer perimeter", SegmentKind::perimeterOuter},
        {"; inner perimeter", SegmentKind::perimeterInner},
        {"; infill", SegmentKind::infill},
        {"; solid layer", SegmentKind::infill},
        {"; skirt", SegmentKind::skirt},
        {"; gap fill", SegmentKind::infill},
        {"; support", SegmentKind::support},
        {"; dense support", SegmentKind::support},
        {"; bridge", SegmentKind::bridge},
        {"; prime pillar", SegmentKind::primeTower},
        {";Infill", SegmentKind::infill},
        {"; infill is sparse here", SegmentKind::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comment);
        // The last segment is the square's closing side, printed after the comment under test.
        const auto read = allSegments(parseText(start + c.comment + "\n" + square));
        EXPECT_EQ(read.back().kind, c.kind);
        // Another slicer's file names no feature so.
        const auto other = allSegments(
            parseText("; generated by PrusaSlicer 2.8.1\n" + std::string(c.comment) + "\n" + "G1 X10 E1 F600\n"));
        EXPECT_EQ(other.back().kind, SegmentKind::unknown);
    }
}

// Kiri:Moto for a Klipper printer writes relative E and leaves its M83 to the printer's start
// macro: the file reads as a print only so, and is read so, with a warning that says it.
TEST(GcodeDialect, AFileThatReadsAsAPrintOnlyWithRelativeExtrusionIsReadSo)
{
    // Each layer feeds four sides of 0.8 mm, and its retraction of 0.5 mm is fed back, so ten
    // layers make the 32 mm the file states. Read as absolute, the repeated E0.8 would feed only
    // on the first side of each layer. PRINT_START is a macro, so it reveals no mode.
    std::string kiri = "; Generated by Kiri:Moto 3.0.D24\nG90\nPRINT_START\n";
    for (int layer = 0; layer < 10; ++layer) {
        const std::string z = std::to_string(0.2 * (layer + 1));
        kiri += ";; --- layer " + std::to_string(layer) + " (0.2 @ " + z + ") ---\nG1 Z" + z +
                " F600\nG1 X10 Y10 E0 F6000\nG1 X30 Y10 E0.8 F1200\nG1 X30 Y30 E0.8\nG1 X10 Y30 E0.8\n"
                "G1 X10 Y10 E0.8\nG1 E-0.5 F1800\nG1 E0.5\n";
    }
    kiri += "; --- filament used: 32.00 mm ---\nPRINT_END\n";
    const auto job = parseText(kiri);
    EXPECT_EQ(warningCodes(job), std::vector<Code>{Code::relativeExtrusionAssumed});
    EXPECT_NEAR(job.filamentLength, 32.0, 1e-6);
    ASSERT_EQ(job.layers.size(), 10u);
    EXPECT_NEAR(job.layers.back().z, 2.0, 1e-5);
    EXPECT_FALSE(job.partBounds.isEmpty());
    EXPECT_EQ(allRetractions(job).size(), 10u);
    // The same read from a stream.
    std::size_t offered = 0;
    // This reader hands out each byte once and cannot go back, so the parser has to arrive at
    // relative extrusion without asking the source for a second pass.
    const GcodeParser::ReadSome readSome = [&](std::span<std::byte> into) {
        const std::size_t count = std::min<std::size_t>({into.size(), kiri.size() - offered, 100});
        std::memcpy(into.data(), kiri.data() + offered, count);
        offered += count;
        return count;
    };
    const auto streamed = GcodeParser().parseStream(readSome, std::int64_t(kiri.size()), "kiri.gcode");
    EXPECT_EQ(streamed.warnings, job.warnings);
    EXPECT_EQ(allSegments(streamed), allSegments(job));

    // A file that sets its mode is read as it says, and one that reads as a print in absolute E stays so.
    EXPECT_EQ(findWarning(parseText("M82\n" + kiri), Code::relativeExtrusionAssumed), nullptr);
    EXPECT_EQ(findWarning(parseText("M83\n" + kiri), Code::relativeExtrusionAssumed), nullptr);
    const auto absolute = parseText("G1 X10 Y10 E1 F600\nG1 X30 Y10 E2\nG1 X30 Y30 E3\nG1 X10 Y30 E4\n");
    EXPECT_EQ(warningCodes(absolute), std::vector<Code>{});
    EXPECT_NEAR(absolute.filamentLength, 4.0, 1e-9);
}

TEST(GcodeDialect, APrintThatDepositsAlmostNothingIsWarned)
{
    // Relative extrusion values, read as absolute: each move's E is its own length.
    std::string relative = "G90\nG28\n";
    for (int layer = 1; layer <= 10; ++layer) {
        relative += "G1 Z" + std::to_string(0.2 * layer) +
                    "\nG1 X10 Y10 E0 F6000\nG1 X30 Y10 E0.5 F1200\n"
                    "G1 X30 Y30 E0.5\nG1 X10 Y30 E0.5\nG1 X10 Y10 E0.5\n";
    }
    // Told absolute by its M82, it deposits almost nothing.
    const auto job = parseText("M82\n" + relative);
    ASSERT_NE(findWarning(job, Code::noExtrusion), nullptr);
    EXPECT_EQ(*findWarning(job, Code::noExtrusion), ParseWarning::noExtrusion());
    // Its part has no size, and the scene still frames a finite box.
    EXPECT_TRUE(job.partBounds.isEmpty());
    EXPECT_FALSE(job.bounds.isEmpty());
    // The same moves under M83 deposit 20 mm, which shows that the warning depends on the mode and
    // not on the shape of the file.
    EXPECT_EQ(findWarning(parseText("M83\n" + relative), Code::noExtrusion), nullptr);

    // Travel only: nothing deposited, and still no infinite box anywhere.
    const auto travel = parseText("G1 X10 Y10 F6000\nG1 X30 Y10\nG1 X30 Y30 Z1\n");
    EXPECT_EQ(warningCodes(travel), std::vector<Code>{Code::noExtrusionCommanded});
    EXPECT_FALSE(travel.bounds.isEmpty());
    EXPECT_TRUE(travel.partBounds.isEmpty());
    // The box starts at the origin, where the first move begins, although no move ends there.
    EXPECT_EQ(travel.bounds.min, glm::vec3(0, 0, 0));
    EXPECT_EQ(travel.bounds.max, glm::vec3(30, 30, 1));

    // A short file is not judged, and a retraction alone is a finite box too.
    EXPECT_EQ(findWarning(parseText("G1 X5 F600\n"), Code::noExtrusion), nullptr);
    const auto retraction = parseText("G1 X4 Y2 F600\nG1 E-1\n");
    EXPECT_FALSE(retraction.bounds.isEmpty());

    // The order: after the missing feed rate.
    const auto noFeedrate = parseText("G1 X10 Y10\nG1 X30 Y10\n");
    // Neither move has an F word or an E word, so both warnings are due, and the comparison fixes
    // their order.
    EXPECT_EQ(warningCodes(noFeedrate), (std::vector<Code>{Code::noFeedrateDeclared, Code::noExtrusionCommanded}));
}

// A job that never commands the extruder is no filament print short of its M83: a laser engraving
// or a PCB milling job. One whose E barely grows is.
TEST(GcodeDialect, AFileThatCommandsNoExtrusionIsToldApartFromOneThatBarelyExtrudes)
{
    struct Case {
        const char* name;
        std::string text;
        Code warned;
    };
    // The first two files hold no E word at all, which sets them apart from the third: its E does
    // grow, but only to 0.004 mm over roughly 104 mm of movement.
    const Case cases[] = {
        {"a laser job", "G21\nG90\nM4 S0\nG0 X10 Y10\nG1 X40 Y10 S800 F1500\nG1 X40 Y40\nG1 X10 Y40\nM5\n",
         Code::noExtrusionCommanded},
        {"a PCB milling job",
         "G94 ( Millimeters per minute feed rate. )\nG21\nG90\nM3 S10000 ( Spindle on clockwise. )\n"
         "G00 Z2.0\nG00 X10 Y10\nG01 Z-0.1 F100\nG01 X40 Y10 F200\nG01 X40 Y40\nG00 Z2.0\n"
         "M5 ( Spindle off. )\nM2\n",
         Code::noExtrusionCommanded},
        {"a print whose E barely grows",
         "G1 X10 Y10 E0.001 F1500\nG1 X40 Y10 E0.002\nG1 X40 Y40 E0.003\nG1 X10 Y40 E0.004\n", Code::noExtrusion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto job = parseText(c.text);
        EXPECT_EQ(warningCodes(job).back(), c.warned);
        // The two warnings exclude each other, so the one not expected must be absent.
        EXPECT_EQ(findWarning(job, c.warned == Code::noExtrusion ? Code::noExtrusionCommanded : Code::noExtrusion),
                  nullptr);
        EXPECT_TRUE(job.partBounds.isEmpty());
        // Code that asks only whether a file deposits anything can use this one question for both
        // warnings.
        EXPECT_TRUE(findWarning(job, c.warned)->depositsNothing());
    }
}
