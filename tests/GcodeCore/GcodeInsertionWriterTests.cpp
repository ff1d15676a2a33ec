/*
 * Checks how pauses and filament changes are spliced into G-code text in front of chosen layers. A
 * small PrintJob, whose segments differ only in their source line numbers, goes to
 * GcodeInsertionWriter together with a plan and the source bytes. The job tells at which line a
 * layer begins, and the bytes supply the text and the line ending, so the two must describe the
 * same lines for a splice to land in the right place. Failures come back as InsertionError values,
 * which the tests compare whole, including the layer or line they carry.
 */
#include "GcodeCore/GcodeInsertionWriter.h"
#include "tests/support/JobFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace stratavue;

namespace {

// A job whose layer i holds one segment per listed source line (0: no line).
PrintJob jobWithLines(const std::vector<std::vector<int>>& linesPerLayer)
{
    std::vector<Layer> layers;
    for (std::size_t i = 0; i < linesPerLayer.size(); ++i) {
        std::vector<Segment> segments;
        // The geometry is the same for every segment, so the source line is the only thing by
        // which a test can tell which one was chosen.
        for (int line : linesPerLayer[i])
            segments.push_back(test::moveBetween({}, {}, SegmentKind::unknown, 0.0f, 0.0f, line));
        layers.push_back(test::layerAt(static_cast<int>(i), 0.0, std::move(segments)));
    }
    return test::jobOfLayers(std::move(layers));
}

std::vector<std::byte> bytesOf(std::string_view text)
{
    // Reading chars through std::byte is allowed by the aliasing rules. The length comes from the
    // view, so the text needs no terminator.
    const auto* data = reinterpret_cast<const std::byte*>(text.data());
    return {data, data + text.size()};
}

std::string textOf(const std::vector<std::byte>& bytes)
{
    // Pointer and size are given together, since the bytes carry no terminator.
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

LayerInsertion pause(int layer, PauseCommand command = PauseCommand::marlin)
{
    return {layer, LayerInsertion::Action::pause(command)};
}

LayerInsertion filamentChange(int layer) { return {layer, LayerInsertion::Action::filamentChange()}; }

// Runs the writer on text and returns text, so that a failed comparison prints readable G-code
// instead of byte values.
std::string applied(const std::vector<LayerInsertion>& plan, std::string_view source, const PrintJob& job)
{
    const auto bytes = bytesOf(source);
    return textOf(GcodeInsertionWriter::apply(plan, bytes, job));
}

// Lines 1 … 6: layer 0's first move is on line 2, layer 1's on line 4 (below the comment
// on line 3, which produced no segment), layer 2's on line 5.
constexpr std::string_view sixLines = "G28\nG1 X1 E1\n;LAYER:1\nG1 X2 E1\nG1 X3 E1\nG1 X4 E1\n";

PrintJob sixLineJob() { return jobWithLines({{2}, {0, 4}, {5, 6}}); }

} // namespace

TEST(LayerInsertion, PauseCommands)
{
    struct Case {
        PauseCommand command;
        const char* name;
        const char* gcode;
    };
    const Case cases[] = {
        {PauseCommand::marlin, "marlin", "M0"},
        {PauseCommand::prusa, "prusa", "M601"},
        {PauseCommand::klipper, "klipper", "PAUSE"},
        {PauseCommand::bambu, "bambu", "M400 U1"},
    };
    // The loop below uses one index for both lists, so unequal sizes must stop the test here. A
    // command added to allPauseCommands without a case also fails at this point.
    ASSERT_EQ(allPauseCommands.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(allPauseCommands[i], c.command);
        EXPECT_EQ(toString(c.command), c.name);
        EXPECT_EQ(pauseCommandFromString(c.name), c.command);
        EXPECT_EQ(gcode(c.command), c.gcode);
        // Layers are indexed from zero but named from one in the comment line: index 4 is written
        // as layer 5.
        EXPECT_EQ(pause(4, c.command).lines(),
                  (std::array<std::string, 2>{"; Stratavue: pause before layer 5", c.gcode}));
    }
    // Names are matched with their case, so a capital M is no known command and the lookup returns
    // an empty result.
    EXPECT_FALSE(pauseCommandFromString("Marlin"));
    EXPECT_EQ(filamentChange(9).lines(),
              (std::array<std::string, 2>{"; Stratavue: filament change before layer 10", "M600"}));
    // Large numbers are written without digit grouping: index 12344 becomes 12345, not 12,345.
    EXPECT_EQ(pause(12344).lines()[0], "; Stratavue: pause before layer 12345");
}

TEST(LayerInsertion, IdentityAndEquality)
{
    // The layer index doubles as the identity, which fits the rule that a plan holds at most one
    // insertion per layer.
    EXPECT_EQ(pause(3).id(), 3);
    EXPECT_EQ(pause(3), pause(3));
    // Equality takes in the action and, for a pause, its command, not just the layer.
    EXPECT_NE(pause(3), pause(3, PauseCommand::prusa));
    EXPECT_NE(pause(3), filamentChange(3));
    EXPECT_TRUE(filamentChange(3).action.isFilamentChange());
    EXPECT_EQ(InsertionError::lineBeyondFile(7), InsertionError::lineBeyondFile(7));
    // Errors of different kinds stay unequal even when they carry the same number.
    EXPECT_NE(InsertionError::lineBeyondFile(7), InsertionError::noSourceLine(7));
    EXPECT_EQ(InsertionError::beforeFirstLayer().codeName(), "beforeFirstLayer");
    EXPECT_EQ(InsertionError::duplicateLayer(2).codeName(), "duplicateLayer");
}

TEST(GcodeInsertionWriter, InsertionLine)
{
    const PrintJob job = jobWithLines({{3, 1}, {0, 0, 9, 8}, {}, {0}});
    EXPECT_EQ(GcodeInsertionWriter::insertionLine(0, job), 3);
    EXPECT_EQ(GcodeInsertionWriter::insertionLine(1, job), 9);
    EXPECT_EQ(GcodeInsertionWriter::insertionLine(2, job), std::nullopt);
    EXPECT_EQ(GcodeInsertionWriter::insertionLine(3, job), std::nullopt);
    EXPECT_EQ(GcodeInsertionWriter::insertionLine(4, job), std::nullopt);
    EXPECT_EQ(GcodeInsertionWriter::insertionLine(-1, job), std::nullopt);
}

TEST(GcodeInsertionWriter, ValidationErrors)
{
    // Six layers, of which index 3 has segments without a line and index 4 has no segments at all.
    // Valid indices for an insertion therefore are 1, 2 and 5.
    const PrintJob job = jobWithLines({{1}, {2}, {3}, {0, 0}, {}, {6}});
    struct Case {
        const char* name;
        std::vector<LayerInsertion> plan;
        InsertionError expected;
    };
    // Entries are judged in plan order and the first bad one is reported: in the plan 2, 9, 2 the
    // 9 is out of range before the second 2 can count as a duplicate. Two entries for one layer
    // clash even if their actions differ.
    const Case cases[] = {
        {"first layer", {pause(0)}, InsertionError::beforeFirstLayer()},
        {"index equal to the count", {pause(6)}, InsertionError::layerOutOfRange(6)},
        {"negative index", {pause(-1)}, InsertionError::layerOutOfRange(-1)},
        {"duplicate with another action", {pause(2), pause(1), filamentChange(2)}, InsertionError::duplicateLayer(2)},
        {"an earlier invalid entry first", {pause(2), pause(9), pause(2)}, InsertionError::layerOutOfRange(9)},
        {"segments without source lines", {pause(3)}, InsertionError::noSourceLine(3)},
        {"no segments", {pause(5), pause(4)}, InsertionError::noSourceLine(4)},
    };
    // Six lines, enough for the highest line in the job, so that no error about a line beyond the
    // file can take the place of the expected one.
    const auto source = bytesOf("a\nb\nc\nd\ne\nf\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            GcodeInsertionWriter::validate(c.plan, job);
            ADD_FAILURE() << "validation passed";
        } catch (const InsertionError& error) {
            EXPECT_EQ(error, c.expected) << error.what();
        }
        // Writing must refuse the plan with the same error as validation, so a caller that skips
        // validate gets the same answer.
        try {
            (void)GcodeInsertionWriter::apply(c.plan, source, job);
            ADD_FAILURE() << "writing passed";
        } catch (const InsertionError& error) {
            EXPECT_EQ(error, c.expected) << error.what();
        }
    }
    EXPECT_NO_THROW(GcodeInsertionWriter::validate({}, job));
}

TEST(GcodeInsertionWriter, Splicing)
{
    struct Case {
        const char* name;
        std::vector<LayerInsertion> plan;
        std::string_view source;
        // Line numbers fit only the text they were made for, so each case brings its own job.
        PrintJob job;
        std::string expected;
    };
    // Inserted lines take the ending of the source's first line, while the source's own bytes stay
    // as they are: if the first line ends in CR LF, a later "G1 X1\n" keeps its LF and the two new
    // lines get CR LF. Insertions follow layer order, whatever the order of the plan, even when
    // two layers begin on the same line.
    const Case cases[] = {
        {"empty plan copies the source", {}, sixLines, sixLineJob(), std::string(sixLines)},
        {"empty plan copies even bytes the job was not read from", {}, "", sixLineJob(), ""},
        {"marlin pause before the layer with index 4",
         {pause(4)},
         "a\nb\nc\nd\ne\nf\n",
         jobWithLines({{1}, {2}, {3}, {4}, {0, 5}, {6}}),
         "a\nb\nc\nd\n; Stratavue: pause before layer 5\nM0\ne\nf\n"},
        {"lines without moves stay above the insertion",
         {filamentChange(2)},
         sixLines,
         sixLineJob(),
         "G28\nG1 X1 E1\n;LAYER:1\nG1 X2 E1\n; Stratavue: filament change before layer 3\nM600\nG1 X3 E1\nG1 X4 E1\n"},
        {"plan in descending order",
         {pause(2, PauseCommand::klipper), pause(1, PauseCommand::prusa)},
         sixLines,
         sixLineJob(),
         "G28\nG1 X1 E1\n;LAYER:1\n; Stratavue: pause before layer 2\nM601\nG1 X2 E1\n"
         "; Stratavue: pause before layer 3\nPAUSE\nG1 X3 E1\nG1 X4 E1\n"},
        {"plan in ascending order",
         {pause(1, PauseCommand::prusa), pause(2, PauseCommand::klipper)},
         sixLines,
         sixLineJob(),
         "G28\nG1 X1 E1\n;LAYER:1\n; Stratavue: pause before layer 2\nM601\nG1 X2 E1\n"
         "; Stratavue: pause before layer 3\nPAUSE\nG1 X3 E1\nG1 X4 E1\n"},
        {"CR LF first line decides for the whole file",
         {pause(1, PauseCommand::bambu)},
         "G28\r\nG1 X1\nG1 X2\r\n",
         jobWithLines({{2}, {3}}),
         "G28\r\nG1 X1\n; Stratavue: pause before layer 2\r\nM400 U1\r\nG1 X2\r\n"},
        {"LF first line decides for the whole file",
         {pause(1)},
         "G28\nG1 X1\r\nG1 X2\r\n",
         jobWithLines({{2}, {3}}),
         "G28\nG1 X1\r\n; Stratavue: pause before layer 2\nM0\nG1 X2\r\n"},
        {"old Mac lines end at CR, and so do the inserted ones",
         {pause(1)},
         "G28\rG1 X1\rG1 X2\r",
         jobWithLines({{2}, {3}}),
         "G28\rG1 X1\r; Stratavue: pause before layer 2\rM0\rG1 X2\r"},
        {"a leading LF means LF",
         {pause(1)},
         "\r\nG1 X1\r\n",
         jobWithLines({{1}, {2}}),
         "\r\n; Stratavue: pause before layer 2\r\nM0\r\nG1 X1\r\n"},
        {"a first byte LF is LF",
         {pause(1)},
         "\nG1 X1\r\n",
         jobWithLines({{1}, {2}}),
         "\n; Stratavue: pause before layer 2\nM0\nG1 X1\r\n"},
        {"a last line without LF can take an insertion",
         {pause(1)},
         "G1 X1\nG1 X2",
         jobWithLines({{1}, {2}}),
         "G1 X1\n; Stratavue: pause before layer 2\nM0\nG1 X2"},
        {"layers sharing a first line go in layer order",
         {pause(2), filamentChange(1)},
         "G28\nG1 X1\n",
         jobWithLines({{1}, {2}, {2}}),
         "G28\n; Stratavue: filament change before layer 2\nM600\n; Stratavue: pause before layer 3\nM0\nG1 X1\n"},
        {"bytes that are not UTF-8 pass through",
         {pause(1)},
         "G1 \xff\xfe\n;\x80\xc3\nG1 X2\n",
         jobWithLines({{1}, {3}}),
         "G1 \xff\xfe\n;\x80\xc3\n; Stratavue: pause before layer 2\nM0\nG1 X2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applied(c.plan, c.source, c.job), c.expected);
    }
}

TEST(GcodeInsertionWriter, LinesBeyondTheBytes)
{
    struct Case {
        const char* name;
        std::string_view source;
        PrintJob job;
        std::vector<LayerInsertion> plan;
        std::int64_t line;
    };
    const Case cases[] = {
        {"line starting at the very end", "a\nb\n", jobWithLines({{1}, {3}}), {pause(1)}, 3},
        {"line beyond the last LF", "a\nb\n", jobWithLines({{1}, {7}}), {pause(1)}, 7},
        {"second target beyond", "a\nb\nc\n", jobWithLines({{1}, {2}, {9}}), {pause(2), pause(1)}, 9},
        {"empty bytes, first target", "", jobWithLines({{1}, {1}, {4}}), {pause(2), pause(1)}, 1},
        {"empty bytes, a later line", "", jobWithLines({{1}, {5}}), {pause(1)}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            applied(c.plan, c.source, c.job);
            ADD_FAILURE() << "writing passed";
        } catch (const InsertionError& error) {
            EXPECT_EQ(error, InsertionError::lineBeyondFile(c.line)) << error.what();
        }
    }
}

TEST(GcodeInsertionWriter, NeverChangesTheJob)
{
    const PrintJob job = sixLineJob();
    // A copy taken beforehand gives the later comparison something independent of the job.
    const auto before = job.layers;
    const auto source = bytesOf(sixLines);
    const auto out = GcodeInsertionWriter::apply(std::vector{pause(1), pause(2)}, source, job);
    EXPECT_EQ(job.layers, before);
    // Both comment lines have the same length, as "layer 2" and "layer 3" differ in one digit
    // only, so one of them counted twice gives the added size.
    EXPECT_EQ(out.size(), source.size() + 2 * (std::string("; Stratavue: pause before layer 2\nM0\n").size()));
    EXPECT_EQ(out.capacity(), out.size() + 2 * 2); // reserved once, with two bytes per line for CR LF
}
