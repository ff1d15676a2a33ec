/*
 * Runs short G-code lines from tables through the scanner and compares the command, the word
 * values, the validity flag and the stopping place with the expected ones. The table rows leave
 * out the final line feed and the loops append it, because the scanner is handed a bare pointer
 * without a length and needs a character to stop at. A scan gives its answer in two places, the
 * returned line and the CommandWords passed in, so the tests look at both. Splitting text into
 * lines is checked separately, on a range with an explicit end that needs no terminator.
 */
#include "GcodeCore/CommandLineScanner.h"
#include "GcodeCore/LineEnds.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace stratavue;
using Slot = CommandWords::Slot;

TEST(CommandLineScanner, SplitsCommandsAndWords)
{
    struct Case {
        const char* line; // without its line feed
        char command;
        long number;
        // Set when some word of the line could not be read. The other words still count: "G1
        // X1.5.5 E1" leaves X empty but gives E as 1.
        bool invalid;
        std::optional<double> x;
        std::optional<double> e;
    };
    // Some rows settle a choice. In "g1x10e2" the e starts a new word and is no exponent, so X is
    // 10 and E is 2. A fractional command number is rounded, G2.5 to 3 and M862.3 to 862.
    // Coordinates reach up to 1,000,000 in size: X-1000000 is read, X1000000.5 is refused. Round
    // brackets nest and are skipped, and one left open swallows the rest of the line, as in "G1 X5
    // (E9".
    const Case cases[] = {
        {"G1 X10.5 E-.25", 'G', 1, false, 10.5, -0.25},
        {"g1x10e2", 'G', 1, false, 10.0, 2.0},
        {"N7 G1 X3*99", 'G', 1, false, 3.0, std::nullopt},
        {"X4 G0", 'G', 0, false, 4.0, std::nullopt},
        {"M862.3 P \"MK4S\"", 'M', 862, true, std::nullopt, std::nullopt},
        {"T2", 'T', 2, false, std::nullopt, std::nullopt},
        {"G2.5", 'G', 3, false, std::nullopt, std::nullopt},
        {"G1 X1.5.5 E1", 'G', 1, true, std::nullopt, 1.0},
        {"G1 X1000000.5", 'G', 1, true, std::nullopt, std::nullopt},
        {"G1 X-1000000", 'G', 1, false, -1'000'000.0, std::nullopt},
        {"G1 X00000000000000000000000012 E1", 'G', 1, false, 12.0, 1.0},
        {"G1 X1.1234567890123456789012", 'G', 1, false, 1.1234567890123457, std::nullopt},
        {"G1 Y{depth} E3", 'G', 1, true, std::nullopt, 3.0},
        {"G1 X5 ; X6", 'G', 1, false, 5.0, std::nullopt},
        {"G1 X5\r", 'G', 1, false, 5.0, std::nullopt},
        {"G1 X5\rE1", 'G', 1, false, 5.0, std::nullopt},
        {"G92 E0 (Reset after prime)", 'G', 92, false, std::nullopt, 0.0},
        {"G1 X5(fast) E2", 'G', 1, false, 5.0, 2.0},
        {"(T1 D=3.175) G1 (to (X9) here) X5", 'G', 1, false, 5.0, std::nullopt},
        {"G1 X5 (E9", 'G', 1, false, 5.0, std::nullopt},
        {"G1 X5 ; (E9", 'G', 1, false, 5.0, std::nullopt},
        {"; comment", 0, 0, false, std::nullopt, std::nullopt},
        {"", 0, 0, false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = std::string(c.line) + "\n";
        // Fresh for each row, so a value read from an earlier row cannot pass for one of this row.
        CommandWords words;
        const auto line = CommandLineScanner::scan(text.data(), words);
        EXPECT_EQ(line.command, c.command);
        // Lines without a command are expected to report 0 as their letter; the number in those
        // rows is only a filler and is not compared.
        if (c.command != 0) {
            EXPECT_EQ(line.commandNumber(), c.number);
        }
        EXPECT_EQ(line.hasInvalidWord, c.invalid);
        EXPECT_EQ(words.get(Slot::x), c.x);
        EXPECT_EQ(words.get(Slot::e), c.e);
        // The scan may stop at the line feed, a carriage return, a comment or a checksum star, so
        // text after one of these gives no words: "G1 X5\rE1" has no E.
        EXPECT_TRUE(*line.end == '\n' || *line.end == '\r' || *line.end == ';' || *line.end == '*');
    }
}

// A move's "G0 " or "G1 " is read at once; it reads as the same command after a blank, where the
// word loop reads it.
TEST(CommandLineScanner, MoveCommandsReadAsTheWordLoopReadsThem)
{
    // Real "G0 " and "G1 " starts stand beside near misses such as "G10 X1", "G1X2", "G01 X3" and
    // "G1.5 X1", which must not be taken for them. Bare axes, broken numbers, comments and a
    // second command follow the prefix in other rows.
    const char* const lines[] = {
        "G1 X10.5 Y3 E.25", "G0 X1 F9000", "G1 ",  "G1 ;comment", "G1 *12",   "G1 G0 X1", "G1 X",    "G1 X Y Z",
        "G1 X1.5.5 E1",     "G10 X1",      "G1X2", "G01 X3",      "G2 X1 I1", "g1 X4",    "G1.5 X1", "G1 (c) X5",
    };
    // Lists the slots in a fixed order so that two sets of words compare in one step. Values stay
    // optional, which keeps a missing word distinct from a zero.
    const auto words = [](const CommandWords& w) {
        std::vector<std::optional<double>> values;
        for (const Slot slot :
             {Slot::e, Slot::f, Slot::i, Slot::j, Slot::p, Slot::r, Slot::s, Slot::x, Slot::y, Slot::z}) {
            values.push_back(w.get(slot));
        }
        return values;
    };
    for (const char* text : lines) {
        SCOPED_TRACE(text);
        const std::string atStart = std::string(text) + "\n";
        // The blank in front keeps the text from starting with the move command, which sends it
        // through the word loop.
        const std::string afterBlank = " " + atStart;
        CommandWords first;
        CommandWords second;
        const auto a = CommandLineScanner::scan(atStart.data(), first);
        const auto b = CommandLineScanner::scan(afterBlank.data(), second);
        EXPECT_EQ(a.command, b.command);
        EXPECT_EQ(a.commandValue, b.commandValue);
        EXPECT_EQ(a.hasInvalidWord, b.hasInvalidWord);
        EXPECT_EQ(a.invalidLetters, b.invalidLetters);
        EXPECT_EQ(a.invalidCommand, b.invalidCommand);
        EXPECT_EQ(a.bareAxes, b.bareAxes);
        // The two pointers lie in different strings, so offsets are compared, less one for the
        // added blank. For "G1X2" the ends are 4 and 5 - 1.
        EXPECT_EQ(a.end - atStart.data(), b.end - afterBlank.data() - 1);
        EXPECT_EQ(words(first), words(second));
    }
}

TEST(CommandLineScanner, TellsExtendedCommandsFromWords)
{
    struct Case {
        const char* line;
        bool extended;
    };
    // A lone first letter is not enough to tell: "G_MOVE X1" is extended while "G1 X10" is not,
    // and neither is "G" with nothing after it. Lower-case words such as "set" and "echo" count as
    // extended too.
    const Case cases[] = {
        {"START_PRINT EXTRUDER_TEMP=200", true},
        {"print_start EXT_TEMP=270", true},
        {"_CLIENT_VARIABLE", true},
        {"G_MOVE X1", true},
        {"set global.x = 1", true},
        {"if true", true},
        {"echo \"x\"", true},
        {"G1 X10", false},
        {"G1X10Y20E0.5", false},
        {"g1 x1", false},
        {"M84", false},
        {"T0", false},
        {"X5", false},
        {"G\n", false},
        {"", false},
        {"%", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = std::string(c.line) + "\n";
        EXPECT_EQ(CommandLineScanner::startsExtendedCommand(text.data()), c.extended);
    }
    // A carriage return alone ends a line. The result points at that character, offset 5 after the
    // five of "G1 X1", and not at the line feed further on.
    const std::string mixed = "G1 X1\rG1 X2\n";
    EXPECT_EQ(CommandLineScanner::lineEnd(mixed.data()), mixed.data() + 5);
}

TEST(CommandLineScanner, ReadsNumbersOfEveryLengthAndShape)
{
    // A sign may come before a number and either side of the point may be empty, but not both:
    // "X5." and "E.0333" are read, "X." is refused. The size limit applies to the value as read,
    // so X1000000.0001 is refused while a digit much further behind the point no longer counts.
    struct Case {
        const char* line; // without its line feed
        bool invalid;
        std::optional<double> x;
        std::optional<double> e;
    };
    // Expected values follow the scanner's own arithmetic: integer part plus fraction digits
    // divided once by their power of ten.
    const Case cases[] = {
        {"G1 X7 E1", false, 7.0, 1.0},
        {"G1 X12 E123", false, 12.0, 123.0},
        {"G1 X1234.5 E12345.67891", false, 1234.0 + 5.0 / 10.0, 12345.0 + 67891.0 / 100000.0},
        {"G1 X123.456 E.0333", false, 123.0 + 456.0 / 1000.0, 333.0 / 10000.0},
        {"G1 X+3 E-.5", false, 3.0, -0.5},
        {"G1 X-0 E+.5", false, -0.0, 0.5},
        {"G1 X0.5 E-0.000", false, 0.5, -0.0},
        {"G1 X5. E1", false, 5.0, 1.0},
        {"G1 X. E1", true, std::nullopt, 1.0},
        {"G1 X-. E1", true, std::nullopt, 1.0},
        {"G1 X,5 E1", true, std::nullopt, 1.0},
        {"G1 X5  \t E2", false, 5.0, 2.0},
        {"G1 X5\tE2", false, 5.0, 2.0},
        {"G1 X1 N5 G0 E2", false, 1.0, 2.0},
        {"G1 X999999.9999999999999999", false, 999999.0 + 999999999999999999.0 / 1e18, std::nullopt},
        {"G1 X1000000.0000000000000000009", false, 1'000'000.0, std::nullopt},
        {"G1 X1000000.0001", true, std::nullopt, std::nullopt},
        {"G1 X1000001 E1", true, std::nullopt, 1.0},
        {"G1 X12345678901234567890123 E1", true, std::nullopt, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = std::string(c.line) + "\n";
        CommandWords words;
        const auto line = CommandLineScanner::scan(text.data(), words);
        EXPECT_EQ(line.command, 'G');
        // The first command of a line stands: "G1 X1 N5 G0 E2" still reports 1, and the words
        // after the G0 are read as well.
        EXPECT_EQ(line.commandNumber(), 1);
        EXPECT_EQ(line.hasInvalidWord, c.invalid);
        EXPECT_EQ(words.get(Slot::x), c.x);
        EXPECT_EQ(words.get(Slot::e), c.e);
        // No row holds a comment, star or carriage return, so the scan must reach the appended
        // line feed even after a word it refused.
        EXPECT_EQ(line.end, text.data() + text.size() - 1);
    }
}

TEST(LineEnds, LfCrAndCrLfEachEndALine)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
        bool lastTerminated;
    };
    // A carriage return directly followed by a line feed is one line end; in any other order each
    // counts by itself. So "a\r\r\nb\n\rc" gives a, a blank line, b, a blank line and c.
    const Case cases[] = {
        {"LF", "a\nb\n", {"a", "b"}, true},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}, true},
        {"CR", "a\rb\r", {"a", "b"}, true},
        {"a CR last of all", "a\nb\r", {"a", "b"}, true},
        {"mixed, with blank lines", "a\r\r\nb\n\rc", {"a", "", "b", "", "c"}, false},
        {"LF CR is two line ends", "a\n\rb\n", {"a", "", "b"}, true},
        {"no line end", "abc", {"abc"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* const begin = c.text.data();
        const char* const end = begin + c.text.size();
        LineEnds lineEnds(begin, end);
        std::vector<std::string> lines;
        bool terminated = false;
        // Each round starts at the next position the last one gave, which must lie further on or
        // the loop would not finish. Text closed by a line end adds no empty last line: "a\nb\n"
        // steps from 0 to 2 to 4, which is the end.
        for (const char* at = begin; at < end;) {
            const LineEnds::Line line = lineEnds.lineFrom(at);
            lines.emplace_back(at, line.end);
            terminated = line.terminated;
            at = line.next;
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(terminated, c.lastTerminated);
    }
}

TEST(CommandLineScanner, TellsAWholeLastLineFromACutOne)
{
    struct Case {
        const char* line;
        bool whole;
    };
    // A number must match in full, so M84 counts while M8, which may be its beginning, and M840 do
    // not. In "M84X" the letter closes the number. A move such as "G1 X2" could be the start of
    // "G1 X20", so it never shows that the file is complete, and a blank line shows nothing
    // either.
    const Case cases[] = {
        {"; gcode_lines = 46742", true},
        {"  ;end", true},
        {"(end)", true},
        {"M84 ; disable steppers", true},
        {"M18", true},
        {"M2", true},
        {"M30", true},
        {"END_PRINT", true},
        {"PRINT_END", true},
        {"end_print", true},
        {"G1 X2", false},
        {"M104 S2", false},
        {"M8", false},
        {"M840", false},
        {"SET_VELOCITY", false},
        {"START_PRINT", false},
        {"", false},
        {"  ", false},
        {"X10 Y2", false},
        {"M84X", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = std::string(c.line) + "\n";
        EXPECT_EQ(CommandLineScanner::endsPrint(text.data()), c.whole);
    }
}
