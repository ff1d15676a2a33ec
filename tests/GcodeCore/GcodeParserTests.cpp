/*
 * Checks the parser that turns G-code text into a PrintJob with layers, segments, retractions,
 * bounds, durations and warnings. Short texts usually go through parseText, which takes an
 * optional configuration and a list to collect progress events; some tests use a file, a stream or
 * a stop token instead. Expected positions, times and widths are worked out from the numbers
 * written into the G-code. A warning is looked up by its code, and a null pointer means that it
 * was not raised. The tests share no state, so their order does not matter.
 */
#include "GcodeCore/Cancelled.h"
#include "GcodeCore/ExtrusionBounds.h"
#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/ParseError.h"

#include "GcodeTestSupport.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>

#include <unistd.h>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

using Code = ParseWarning::Code;

// Gives count lines that each go 1 mm further along X while absolute E grows by 1. Every line
// therefore makes exactly one segment, which the test of the segment limit relies on when it
// compares counts.
std::string repeatedMoves(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i) {
        text += "G1 X" + std::to_string(i) + " E" + std::to_string(i) + " F1200\n";
    }
    return text;
}

// A file in the temporary folder that exists as long as its object. The process id in the name
// keeps test programs that run side by side apart; within one process the names must differ.
struct TempFile {
    std::filesystem::path path;
    explicit TempFile(std::string_view name, std::string_view contents)
        : path(std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + std::string(name)))
    {
        // Binary mode keeps the line ends as given. The stream is local to the constructor, so it
        // is flushed and closed before a test can open the path.
        std::ofstream out(path, std::ios::binary);
        out.write(contents.data(), std::streamsize(contents.size()));
    }
    ~TempFile() { std::filesystem::remove(path); }
};

} // namespace

TEST(GcodeParser, RefusesDataThatIsNotGcodeText)
{
    // Index 8191 is the last byte of the first 8 KiB, where a NUL still marks the data as no text.
    // One byte later it is let through.
    std::string nulAt8191(8'200, 'G');
    nulAt8191[8'191] = '\0';
    // The move takes 14 bytes and the comment 8178, so the final line feed sits at index 8192 and
    // is the byte replaced by the NUL. The move in front gives the file something to print, so
    // that it can parse without an error.
    std::string nulAt8192 = "G1 X1 E1 F600\n" + std::string(8'178, ';') + "\n";
    nulAt8192[8'192] = '\0';
    ASSERT_EQ(nulAt8192.size(), 8'193u);

    struct Case {
        const char* name;
        std::string data;
        // Empty where the data must parse without an error.
        std::optional<ParseError::Code> code;
    };
    // Literals with NUL bytes need an explicit length, because std::string would otherwise stop at
    // the first one. Both binary containers hold NULs near their start and still must be reported
    // as binary G-code, so their signature takes precedence over the NUL check. A thumbnail that
    // is never closed swallows the moves after it.
    const Case cases[] = {
        {"empty", "", ParseError::Code::emptyFile},
        {"zip signature", std::string("PK\x03\x04rest", 8), ParseError::Code::compressedBambuArchive},
        {"NUL at 8191", nulAt8191, ParseError::Code::notTextGcode},
        {"NUL at 8192", nulAt8192, std::nullopt},
        {"comments only", "; just a comment\n;another\n", ParseError::Code::noPrintableMoves},
        {"moves in an unclosed thumbnail", "; thumbnail begin 16x16 10\nG1 X1 E1\n",
         ParseError::Code::noPrintableMoves},
        {"PrusaSlicer's binary G-code", std::string("GCDE\x01\0\0\0\x01\0", 10), ParseError::Code::binaryGcode},
        {"FlashPrint's .gx", std::string("xgcode 1.0\n\0\0\0\0:\0\0\0", 19), ParseError::Code::binaryGcode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseErrorOf(c.data), c.code);
    }
}

// A slicer's binary container is named, so that the user learns what to export instead.
TEST(GcodeParser, NamesTheBinaryContainerItRefuses)
{
    struct Case {
        const char* name;
        std::string data;
        const char* format;
    };
    const Case cases[] = {
        {"PrusaSlicer's binary G-code", std::string("GCDE\x01\0\0\0\x01\0\0\0", 12), "bgcode"},
        {"FlashPrint's .gx", std::string("xgcode 1.0\n\0\0\0\0:\0\0\0", 19), "gx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)parseText(c.data);
            ADD_FAILURE() << "no error";
        } catch (const ParseError& error) {
            EXPECT_EQ(error, ParseError::binaryGcode(c.format));
        }
        // Declared inside the loop, so that each case starts its stream from the first byte.
        std::size_t offered = 0;
        // Copies as much as fits into the buffer and moves on by that amount. Once all bytes are
        // handed out the count is 0, so further calls copy nothing.
        const GcodeParser::ReadSome readSome = [&](std::span<std::byte> into) {
            const std::size_t count = std::min(into.size(), c.data.size() - offered);
            std::memcpy(into.data(), c.data.data() + offered, count);
            offered += count;
            return count;
        };
        try {
            (void)GcodeParser().parseStream(readSome, std::int64_t(c.data.size()), "print");
            ADD_FAILURE() << "no error from the stream";
        } catch (const ParseError& error) {
            // The stream must name the same format as parsing the whole text at once.
            EXPECT_EQ(error, ParseError::binaryGcode(c.format));
        }
    }
    // Text that merely mentions the names is G-code.
    EXPECT_EQ(parseErrorOf("; GCDE\nG1 X10 E1 F600\n"), std::nullopt);
    EXPECT_EQ(parseErrorOf("; xgcode 1.0\nG1 X10 E1 F600\n"), std::nullopt);
}

TEST(GcodeParser, UnreadableFileNamesItsLastComponent)
{
    try {
        (void)GcodeParser().parseSynchronously(std::filesystem::path("/nonexistent/folder/print.gcode"), {});
        FAIL() << "no error";
    } catch (const ParseError& error) {
        EXPECT_EQ(error.code(), ParseError::Code::unreadable);
        // The folders are left out of the error, while a job that was read keeps its full path as
        // its source.
        EXPECT_EQ(error.path(), "print.gcode");
    }
}

TEST(GcodeParser, ReadsAFileFromDisk)
{
    const TempFile file("disk.gcode", "G1 X10 E1 F600\n");
    const PrintJob job = GcodeParser().parseSynchronously(file.path, {});
    EXPECT_EQ(job.source, file.path);
    EXPECT_EQ(job.segmentCount(), 1u);

    // Exists but holds nothing, which must be told apart from a file that cannot be read.
    const TempFile empty("empty.gcode", "");
    try {
        (void)GcodeParser().parseSynchronously(empty.path, {});
        FAIL() << "no error";
    } catch (const ParseError& error) {
        EXPECT_EQ(error.code(), ParseError::Code::emptyFile);
    }
}

TEST(GcodeParser, StationaryRetractionAloneMakesOneLayer)
{
    std::vector<ParseProgress> events;
    // Only E changes, so nothing is drawn, yet the retraction needs a layer to belong to. E goes
    // from 0 to -1, which is stored as a positive length of 1.
    const auto job = parseText("G1 E-1\n", {}, &events);
    ASSERT_EQ(job.layers.size(), 1u);
    EXPECT_TRUE(job.layers[0].segments.empty());
    ASSERT_EQ(job.layers[0].retractions.size(), 1u);
    EXPECT_FLOAT_EQ(job.layers[0].retractions[0].length, 1.0f);
    // With no motion in the file, no HeaderReady event is expected either.
    for (const auto& event : events) {
        EXPECT_FALSE(std::holds_alternative<ParseProgress::HeaderReady>(event.value));
    }
}

TEST(GcodeParser, ReportsProgressAtItsInterval)
{
    GcodeParser::Configuration configuration;
    // Three lines stay below the interval of 4, so the first text must give no Reading event at
    // all.
    configuration.progressLineInterval = 4;

    std::vector<ParseProgress> events;
    parseText("G1 X1 E1 F600\nG1 X2 E2\nG1 X3 E3\n", configuration, &events);
    for (const auto& event : events) {
        EXPECT_FALSE(std::holds_alternative<ParseProgress::Reading>(event.value));
    }

    events.clear();
    const std::string text = "G1 X1 E1 F600\nG1 X2 E2\nG1 X3 E3\nG1 X4 E4\nG1 X5 E5\n";
    parseText(text, configuration, &events);
    std::vector<ParseProgress::Reading> readings;
    for (const auto& event : events) {
        if (const auto* reading = std::get_if<ParseProgress::Reading>(&event.value)) {
            readings.push_back(*reading);
        }
    }
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_EQ(readings[0].bytesRead, std::int64_t(text.find("G1 X5")));
    EXPECT_EQ(readings[0].totalBytes, std::int64_t(text.size()));
    EXPECT_EQ(readings[0].segmentCount, 3) << "reported before line 4 is handled";

    // Every line a progress point: offsets run to the end of the data, last line unterminated.
    configuration.progressLineInterval = 1;
    // The second text starts with a byte order mark, whose three bytes count in the offsets: its
    // first line ends at 3 + 14 = 17 and the data at 25. Progress can thus reach the total size in
    // both cases.
    for (const std::string& data : {std::string("G1 X1 E1 F600"), std::string("\xEF\xBB\xBFG1 X1 E1 F600\nG1 X2 E2")}) {
        events.clear();
        parseText(data, configuration, &events);
        std::vector<std::int64_t> offsets;
        for (const auto& event : events) {
            if (const auto* reading = std::get_if<ParseProgress::Reading>(&event.value)) {
                offsets.push_back(reading->bytesRead);
                EXPECT_EQ(reading->totalBytes, std::int64_t(data.size()));
            }
        }
        ASSERT_FALSE(offsets.empty());
        EXPECT_EQ(offsets.back(), std::int64_t(data.size()));
        // Only the text with two lines has an offset in the middle to check.
        if (offsets.size() == 2) {
            EXPECT_EQ(offsets[0], std::int64_t(data.find('\n') + 1));
        }
    }
}

TEST(GcodeParser, ProgressComesInOrderAndLayersShareTheirSegments)
{
    std::vector<ParseProgress> events;
    const std::string text = "; generated by PrusaSlicer 2.7.1\n;LAYER_CHANGE\n;Z:0.2\nG1 Z0.2 F600\nG1 X1 E1\n"
                             ";LAYER_CHANGE\n;Z:0.4\nG1 Z0.4\nG1 X2 E2\n;LAYER_CHANGE\n;Z:0.6\nG1 Z0.6\nG1 X3 E3\n";
    const auto job = parseText(text, {}, &events);
    ASSERT_EQ(job.layers.size(), 3u);
    ASSERT_FALSE(events.empty());
    // The header must be the first event of all, so that a listener knows the slicer before any
    // layer arrives.
    const auto* header = std::get_if<ParseProgress::HeaderReady>(&events.front().value);
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(header->header.slicer.has_value());
    EXPECT_EQ(header->header.slicer->flavor, SlicerInfo::Flavor::prusaSlicer);

    std::vector<Layer> reported;
    for (const auto& event : events) {
        // The job comes back as the return value here, so no Finished event is expected among the
        // collected ones.
        EXPECT_FALSE(std::holds_alternative<ParseProgress::Finished>(event.value));
        if (const auto* completed = std::get_if<ParseProgress::LayerCompleted>(&event.value)) {
            reported.push_back(completed->layer);
        }
    }
    // The last layer has no marker after it and must be reported all the same when the data ends.
    ASSERT_EQ(reported.size(), job.layers.size());
    for (std::size_t i = 0; i < reported.size(); ++i) {
        EXPECT_EQ(reported[i].id, int(i));
        // The reported layer and the one in the job must refer to the same segment storage, so
        // that reporting a large layer costs no second copy of it.
        EXPECT_TRUE(reported[i].segments.sharesStorageWith(job.layers[i].segments)) << "no copy of layer " << i;
    }
}

TEST(GcodeParser, HeaderCommentsAfterTheFirstMoveStillCountForTheJob)
{
    std::vector<ParseProgress> events;
    const auto job = parseText("G1 X1 E1 F600\n; layer_height = 0.3\n", {}, &events);
    const auto* header = std::get_if<ParseProgress::HeaderReady>(&events.front().value);
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->header.layerHeight.has_value());
    EXPECT_EQ(job.layerHeight, 0.3);
}

TEST(GcodeParser, LineEndsAndTruncation)
{
    const auto lf = parseText("G1 X10 Y10 E1 F600\nG1 X20 E2\n");
    const auto crlf = parseText("G1 X10 Y10 E1 F600\r\nG1 X20 E2\r\n");
    // The CR in front of the LF must neither reach the last word of a line nor count as a line end
    // of its own, which would shift the line numbers.
    EXPECT_EQ(allSegments(lf), allSegments(crlf));
    EXPECT_EQ(lf.warnings, crlf.warnings);
    EXPECT_EQ(findWarning(lf, Code::truncatedFile), nullptr);

    const auto unterminated = parseText("G1 X10 Y10 E1 F600\nG1 X20 E2");
    ASSERT_NE(findWarning(unterminated, Code::truncatedFile), nullptr);
    EXPECT_EQ(findWarning(unterminated, Code::truncatedFile)->atLine(), 2);
    // The unfinished last line raises the warning but is still read, so no move is lost.
    EXPECT_EQ(allSegments(unterminated), allSegments(lf));

    // A lone carriage return ends a line too.
    const auto loneCr = parseText("G1 X10 E1 F600\rG1 X20 E2\n");
    EXPECT_EQ(allSegments(loneCr).size(), 2u);
}

TEST(GcodeParser, ByteOrderMarkIsSkipped)
{
    const std::string text = "G1 X10 Y10 E1 F600\nG1 X20 E2\n";
    // A move stands directly behind the mark, so any effect of the three bytes on the first
    // command would show in the comparison.
    EXPECT_EQ(allSegments(parseText("\xEF\xBB\xBF" + text)), allSegments(parseText(text)));
}

TEST(GcodeParser, WordSpellings)
{
    // The plain spelling sets the target, feed rate and extrusion that every other spelling must
    // match exactly.
    const auto reference = allSegments(parseText("G1 X10 Y10 E1 F600\n"));
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"lower case, no spaces", "g1x10y10e1f600\n"},
        {"line number and checksum", "N120 G1 X10 Y10 E1 F600*57\n"},
        {"tabs and a trailing comment", "\tG1\tX10 Y10 E1 F600 ; go\n"},
        {"explicit plus signs and decimals", "G1 X+10.000 Y10. E1 F600\n"},
        {"leading slash and percent", "/G1 X10 Y10 E1 F600 %\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto segments = allSegments(parseText(c.text));
        ASSERT_EQ(segments.size(), 1u);
        EXPECT_EQ(segments[0].to, reference[0].to);
        EXPECT_EQ(segments[0].feedrate, reference[0].feedrate);
        EXPECT_EQ(segments[0].extrusion, reference[0].extrusion);
    }
    // The digit before the decimal point may be missing, with or without a sign.
    EXPECT_FLOAT_EQ(allSegments(parseText("G1 X-.5 E.25 F600\n"))[0].to.x, -0.5f);
}

TEST(GcodeParser, ReadsNumbersOfEveryLength)
{
    // The fixed seed gives the same digits on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> digit(0, 9);
    std::string text;
    std::vector<double> expected;
    for (int integerDigits = 0; integerDigits <= 6; ++integerDigits) {
        for (int fractionDigits = 0; fractionDigits <= 20; ++fractionDigits) {
            // Without any digit there is no number to write. The other 7 * 21 - 1 = 146
            // combinations of lengths are all tried.
            if (integerDigits + fractionDigits == 0) {
                continue;
            }
            std::string number;
            for (int k = 0; k < integerDigits; ++k) {
                number += char('0' + digit(random));
            }
            if (fractionDigits > 0) {
                number += '.';
                for (int k = 0; k < fractionDigits; ++k) {
                    number += char('0' + digit(random));
                }
            }
            text += "G1 X" + number + " E1 F600\n";
            // The standard library reads the same digits, which gives a reference independent of
            // the parser.
            expected.push_back(std::stod(number));
        }
    }
    const auto segments = allSegments(parseText(text));
    // Moves to the same X leave no segment, so compare against the targets that moved.
    std::size_t next = 0;
    double position = 0.0;
    for (const double x : expected) {
        if (x == position) {
            continue;
        }
        position = x;
        ASSERT_LT(next, segments.size());
        // Segments store floats, so the allowed error grows with the value: 1e-6 near zero, but
        // about 0.1 at 999999, where neighbouring floats lie 0.0625 apart.
        EXPECT_NEAR(segments[next].to.x, x, std::max(1e-6, x * 1e-7)) << "target " << x;
        ++next;
    }
    // All segments must be used up, so that an extra one at the end is noticed too.
    EXPECT_EQ(next, segments.size());
}

TEST(GcodeParser, InvalidNumbersAreCountedPerLine)
{
    // M84 reads none of its words here: its bare letters are no warning.
    const auto job = parseText("G1 X5 E1 F600\nG1 X1.5.5 Y3 E2\nG1 X2000000 Y4 E3\nM84 X Y E\nG1 X7 E4\n");
    const auto* warning = findWarning(job, Code::invalidNumbers);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(*warning, ParseWarning::invalidNumbers(2, 2));
    const auto segments = allSegments(job);
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(segments[1].to, glm::vec3(5, 3, 0)) << "the bad X word is dropped, Y kept";
    EXPECT_EQ(segments[2].to, glm::vec3(5, 4, 0));

    // One million is still accepted, whereas the two million above was dropped as out of range.
    const auto clean = parseText("G1 X1000000 E1 F600\n");
    EXPECT_EQ(findWarning(clean, Code::invalidNumbers), nullptr);
}

// A bad word counts only where the reader would have read it for the line's command: firmware
// words it never reads (a version check, a homing flag) are no warning.
TEST(GcodeParser, OnlyWordsTheReaderUsesRaiseTheInvalidNumberWarning)
{
    struct Case {
        const char* line;
        bool counted;
    };
    // The same bare letter can be right or wrong depending on the command: X is fine after M84,
    // but G1 needs its value. A bad number in the command itself counts, as in G1.5.5, while a
    // line that has words but no command does not.
    const Case cases[] = {
        {"M115 U3.12.2", false},      {"G28 W", false},           {"M862.3 P \"MK4S\"", false},
        {"M84 X Y E", false},         {"G1 Q1.5.5 X3 E2", false}, {"X1.5.5", false},
        {"G1 X1.5.5 E2", true},       {"G1 Y{depth} E2", true},   {"G1 X E2", true},
        {"G2 X3 Y1 I1.2.3 E2", true}, {"G92 E1.0.0", true},       {"G4 S1.5.5", true},
        {"G1.5.5 X3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto job = parseText(std::string("G1 X1 E1 F600\n") + c.line + "\nG1 X5 E3\n");
        const auto* warning = findWarning(job, Code::invalidNumbers);
        // A missing warning is turned into one with zeros, so that a single comparison covers both
        // outcomes and prints the values when it fails.
        EXPECT_EQ(warning ? *warning : ParseWarning::invalidNumbers(0, 0),
                  c.counted ? ParseWarning::invalidNumbers(1, 2) : ParseWarning::invalidNumbers(0, 0));
    }
}

TEST(GcodeParser, ZeroFeedRates)
{
    const auto job = parseText("G1 F0\nG1 X10 E1\nG1 X20 E2\n");
    const auto segments = allSegments(job);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].feedrate, 0.0f);
    // A feed rate of 0 has to give a duration of zero, since dividing the length by it would yield
    // infinity.
    EXPECT_EQ(segments[0].duration(), Seconds{0.0});
    EXPECT_EQ(job.estimatedDuration, Seconds{0.0});
    EXPECT_EQ(job.durationSource, PrintJob::DurationSource::computed);
    ASSERT_NE(findWarning(job, Code::zeroFeedrate), nullptr);
    // The F0 word is counted once, not again for each of the two moves that run at that rate.
    EXPECT_EQ(findWarning(job, Code::zeroFeedrate)->count(), 1);
    // F0 does not count as a declared feed rate, so both warnings appear together.
    EXPECT_NE(findWarning(job, Code::noFeedrateDeclared), nullptr);

    // F on a command other than a move is ignored.
    const auto ignored = parseText("M204 F0\nG1 X10 E1 F600\n");
    EXPECT_EQ(findWarning(ignored, Code::zeroFeedrate), nullptr);
    EXPECT_EQ(findWarning(ignored, Code::noFeedrateDeclared), nullptr);
}

TEST(GcodeParser, RelativePositioning)
{
    // Under G91 the two equal moves add up to 20. After G90 the X5 is a position again, so the
    // last move goes back.
    const auto job = parseText("G91\nG1 X10 F600\nG1 X10\nG90\nG1 X5\n");
    const auto segments = allSegments(job);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[1].to, glm::vec3(20, 0, 0));
    EXPECT_EQ(segments[2].to, glm::vec3(5, 0, 0));
}

// Firmware makes E relative under G91 too: Cura ends every file with G91 and small E
// retractions while M82 is in force, which must not read as metres of filament.
TEST(GcodeParser, ExtruderIsRelativeUnderG91)
{
    const auto job = parseText("M82\nG1 X10 E100 F600\nG91\nG1 E-2 F2700\nG1 E-2 Z0.2\nG1 X5 Y5\nG90\nG1 X30 E100.5\n");
    const auto retractions = allRetractions(job);
    // The second E-2 comes with a Z move and is not listed as a retraction, though it still takes
    // E from 98 down to 96.
    ASSERT_EQ(retractions.size(), 1u);
    EXPECT_FLOAT_EQ(retractions[0].length, 2.0f);
    // G90 brings back absolute E (M82): from 96 to 100.5 refills the 4 mm and deposits 0.5.
    EXPECT_NEAR(job.filamentLength, 100.5, 1e-9);

    const auto m83 = parseText("M83\nG1 X10 E1 F600\nG91\nG1 X1 E1\nG90\nG1 X20 E1\n");
    // Three moves of 1 mm filament each; read as absolute, the last E1 would not add its
    // millimetre.
    EXPECT_NEAR(m83.filamentLength, 3.0, 1e-9) << "M83 stays relative after G90";
}

TEST(GcodeParser, InchUnits)
{
    // Under G20 both positions and feed rates are in inches: X1 is 25.4 mm and F10 is 254 mm per
    // minute. G21 affects only what follows, so the position already reached keeps its value.
    const auto job = parseText("G20\nG1 X1 E0.1 F10\nG21\nG1 X30 E3\n");
    const auto segments = allSegments(job);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_FLOAT_EQ(segments[0].to.x, 25.4f);
    EXPECT_FLOAT_EQ(segments[0].feedrate, 254.0f);
    EXPECT_FLOAT_EQ(segments[1].to.x, 30.0f);
}

TEST(GcodeParser, HomeAndSetPosition)
{
    // Neither homing nor G92 draws anything, so the five moves give five segments and each change
    // of position shows in where the next one starts. G28 with named axes moves only those to
    // zero, whatever value they carry. A bare G92 resets all axes.
    const auto job = parseText("G1 X10 Y10 Z5 F600\nG28 X\nG1 X7 Y7 Z5\nG28 Y0 Z0\nG1 X1 E1\nG92 X100\n"
                               "G1 X101 E2\nG92\nG1 X1 E1\n");
    const auto segments = allSegments(job);
    ASSERT_EQ(segments.size(), 5u);
    EXPECT_EQ(segments[1].from, glm::vec3(0, 10, 5)) << "G28 X names X alone";
    EXPECT_EQ(segments[2].from, glm::vec3(7, 0, 0)) << "G28 Y0 Z0 keeps X";
    EXPECT_EQ(segments[3].from, glm::vec3(100, 0, 0));
    EXPECT_EQ(segments[4].from, glm::vec3(0, 0, 0));
    // Each printing move adds 1. The last one does so only because the bare G92 also set E back to
    // 0; from 2, an E1 would have been a step backwards.
    EXPECT_NEAR(job.filamentLength, 3.0, 1e-9);
}

TEST(GcodeParser, HomingReadsBareAxisLetters)
{
    // No layer markers: layers are cut by height, so a Z wrongly homed would cut a false layer.
    struct Case {
        const char* name;
        const char* homing;
        glm::vec3 afterHoming; // where the next move starts
        std::int64_t invalidLines;
    };
    // Before homing the head is at 20, 10, 0.2. In the last case the bad X word is dropped, which
    // leaves no axis named, so the line homes all three just like a bare G28.
    const Case cases[] = {
        {"G28 X Y keeps Z", "G28 X Y", {0, 0, 0.2f}, 0},
        {"lower case, no spaces", "g28xy", {0, 0, 0.2f}, 0},
        {"G28 Z homes Z alone", "G28 Z", {20, 10, 0}, 0},
        {"G28 alone homes all", "G28", {0, 0, 0}, 0},
        {"bare and valued axes", "G28 X Y0", {0, 0, 0.2f}, 0},
        {"a bare E, which homing never reads, is ignored", "G28 X E", {0, 10, 0.2f}, 0},
        {"a bad X, which homing reads, is counted", "G28 X1.5.5", {0, 0, 0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("G1 Z0.2 F600\nG1 X10 Y10 E1\nG1 X20 E2\n") + c.homing +
                                 "\nG1 X30 Y10 E3\nG1 X40 E4\nG1 Z0.4\nG1 X10 E5\n";
        const auto job = parseText(text);
        const auto segments = allSegments(job);
        // Seven moves are written and homing adds none, so index 3 is the first move after it.
        ASSERT_EQ(segments.size(), 7u);
        EXPECT_EQ(segments[3].from, c.afterHoming);
        const bool zHomed = c.afterHoming.z == 0.0f;
        // With Z homed the next extrusions lie at height 0, between the layers at 0.2 and 0.4,
        // which makes three layers instead of two.
        EXPECT_EQ(job.layers.size(), zHomed ? 3u : 2u);
        const auto* invalid = findWarning(job, Code::invalidNumbers);
        EXPECT_EQ(invalid ? *invalid : ParseWarning::invalidNumbers(0, 0),
                  ParseWarning::invalidNumbers(c.invalidLines, c.invalidLines > 0 ? 4 : 0));
    }
    // A file at a single height: homing X and Y cuts nothing and needs no fallback to heights.
    const auto flat = parseText("G1 Z0.2 F600\nG1 X10 Y10 E1\nG28 X Y\nG1 X10 Y10 E2\nG1 X20 E3\n");
    EXPECT_EQ(flat.layers.size(), 1u);
    EXPECT_EQ(findWarning(flat, Code::layerDetectionFellBackToZ), nullptr);
    EXPECT_EQ(findWarning(flat, Code::invalidNumbers), nullptr);
}

// Scaling to the slicer's time must reach the retractions as well as the layer starts. In the
// hand-made text the second retraction comes about 2 s into the computed clock, while its layer
// starts at about 5 s once stretched; left unscaled it would lie before its own layer.
TEST(GcodeParser, RetractionsKeepToTheirLayersWhenTheDeclaredTimeRescales)
{
    struct Case {
        const char* name;
        PrintJob job;
    };
    // Hand-made: 1 s of moves per layer and a retraction at its end; the slicer declares 10 s.
    const std::string text = ";TIME:10\n;LAYER:0\nG1 Z0.2 F600\nG1 X10 E1\nG1 E0.2\n;LAYER:1\nG1 Z0.4\nG1 X0 E1\n"
                             "G1 E0.2\n";
    const Case cases[] = {
        {"declared time longer than computed", parseText(text)},
        {"PrusaSlicer cube",
         GcodeParser().parseSynchronously(test::fixturePath("cube-prusaslicer-0.2mm.gcode"), ProgressCallback{})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only a declared time causes rescaling, so without it the checks below would prove
        // nothing.
        ASSERT_EQ(c.job.durationSource, PrintJob::DurationSource::slicer);
        std::size_t checked = 0;
        for (std::size_t i = 0; i < c.job.layers.size(); ++i) {
            const Layer& layer = c.job.layers[i];
            // A layer ends where the next one starts. The last ends with the job, where the tiny
            // factor allows for rounding in the scaled sum.
            const double end = i + 1 < c.job.layers.size() ? c.job.layers[i + 1].startTime.count()
                                                           : c.job.estimatedDuration.count() * (1.0 + 1e-12);
            for (const Retraction& retraction : layer.retractions) {
                EXPECT_GE(retraction.time.count(), layer.startTime.count()) << "layer " << i;
                EXPECT_LE(retraction.time.count(), end) << "layer " << i;
                ++checked;
            }
        }
        // Guards against a pass in which no retractions were found and the inner loop never ran.
        EXPECT_GT(checked, 1u);
    }
}

TEST(GcodeParser, DwellAdvancesTheClockOnly)
{
    // S is in seconds and P in milliseconds, so the dwells add 2 + 0.5 s, and the negative one
    // adds nothing. The first move takes 10 mm / 10 mm per second = 1 s and the Z move 0.4 / 10 =
    // 0.04 s.
    const auto job = parseText("G1 X10 E1 F600\nG4 S2\nG4 P500\nG4 S-1\nG1 X10 Y0 Z0.4 F600\nG1 X20 E2\n");
    ASSERT_EQ(job.layers.size(), 2u);
    EXPECT_NEAR(job.layers[1].startTime.count(), 1.0 + 2.5 + 0.04, 1e-6);
    // The Z move belongs to the layer it leaves, since the next one starts with the first
    // extrusion at the new height. Dwells shift the following start but are no part of a layer's
    // duration.
    EXPECT_NEAR(job.layers[0].duration().count(), 1.0 + 0.04, 1e-6);
}

TEST(GcodeParser, FeatureAndWidthComments)
{
    // Feature comments are matched without regard to case, and TYPE and FEATURE work alike. A
    // width of 25 or abc is rejected and leaves the last good one, 0.42, in force.
    const auto job = parseText(";TYPE:WALL-OUTER\nG1 X1 E1 F600\n;type:external perimeter\nG1 X2 E2\n"
                               ";FEATURE: Inner wall\nG1 X3 E3\n;WIDTH:0.42\nG1 X4 E4\n;WIDTH:25\nG1 X5 E5\n"
                               ";WIDTH:abc\nG1 X6 E6\n");
    const auto segments = allSegments(job);
    ASSERT_EQ(segments.size(), 6u);
    EXPECT_EQ(segments[0].kind, SegmentKind::perimeterOuter);
    EXPECT_EQ(segments[1].kind, SegmentKind::perimeterOuter);
    EXPECT_EQ(segments[2].kind, SegmentKind::perimeterInner);
    EXPECT_EQ(segments[2].lineWidth, Segment::defaultLineWidth);
    EXPECT_FLOAT_EQ(segments[3].lineWidth, 0.42f);
    EXPECT_FLOAT_EQ(segments[4].lineWidth, 0.42f);
    EXPECT_FLOAT_EQ(segments[5].lineWidth, 0.42f);
}

// Each extrusion counts in the boxes with its own feature, declared width and side of the first
// layer marker, however the ones before it were gathered.
TEST(GcodeParser, BoxesFollowEachExtrusionsFeatureWidthAndMarker)
{
    struct Case {
        const char* name;
        const char* text;
        glm::vec2 low; // the centre line's, in X and Y (every move lies at Z 0.2)
        glm::vec2 high;
        glm::vec2 partLow; // the part's, widened by half of each line's width
        glm::vec2 partHigh;
    };
    const float half = 0.5f * ExtrusionBounds::commonestNozzleDiameter; // where the file gives no width
    // In the first case the wall along X is 0.4 wide and the one along Y is 1 wide. The low X edge
    // is 0 - 0.2 from the first line, while the low Y edge is 0 - 0.5 from the second, whose end
    // reaches further out. The other two cases would stretch the boxes to X 40 or X -20 if the
    // skirt or the early line counted.
    const Case cases[] = {
        {"the width changes within a feature",
         ";TYPE:Perimeter\n;WIDTH:0.4\nG1 Z0.2 F600\nG1 X10 E1\n;WIDTH:1\nG1 Y10 E2\n",
         {0, 0},
         {10, 10},
         {-0.2f, -0.5f},
         {10.5f, 10.5f}},
        {"a skirt between two walls stays out",
         ";TYPE:Perimeter\nG1 Z0.2 F600\nG1 X10 E1\n;TYPE:Skirt/Brim\nG1 X40 E2\nG0 X10 Y5\n;TYPE:Perimeter\nG1 X0 "
         "E3\n",
         {0, 0},
         {10, 5},
         {-half, -half},
         {10 + half, 5 + half}},
        {"what comes before the first marker stays out",
         "G1 Z0.2 F600\nG1 X-20 E1\nG0 X0 Y10\n;LAYER_CHANGE\nG1 X10 E2\n",
         {0, 10},
         {10, 10},
         {-half, 10 - half},
         {10 + half, 10 + half}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto job = parseText(c.text);
        // The centre line's box holds coordinates straight from the file and is compared exactly.
        // The part's box has half a width added, so the checks after it allow float rounding.
        EXPECT_EQ(job.bounds.min, glm::vec3(c.low, 0.2f));
        EXPECT_EQ(job.bounds.max, glm::vec3(c.high, 0.2f));
        EXPECT_FLOAT_EQ(job.partBounds.min.x, c.partLow.x);
        EXPECT_FLOAT_EQ(job.partBounds.min.y, c.partLow.y);
        EXPECT_FLOAT_EQ(job.partBounds.max.x, c.partHigh.x);
        EXPECT_FLOAT_EQ(job.partBounds.max.y, c.partHigh.y);
    }
}

// The slicer's overhang walls keep the outer wall's kind and are marked, as its solid fills keep
// the infill's; the mark ends with the feature, and travel within it is no overhang wall.
TEST(GcodeParser, OverhangWallsAreMarked)
{
    // The move to X3 has no E and lies inside the overhang feature, so it must come out as
    // unmarked travel. Both slicers' names for the feature are tried, and the plain perimeter at
    // the end must clear the mark.
    const auto job = parseText(";TYPE:External perimeter\nG1 X1 E1 F600\n;TYPE:Overhang perimeter\nG1 X2 E2\n"
                               "G1 X3\n; FEATURE: Overhang wall\nG1 X4 E3\n;TYPE:Perimeter\nG1 X5 E4\n");
    const auto segments = allSegments(job);
    ASSERT_EQ(segments.size(), 5u);
    const bool marked[] = {false, true, false, true, false};
    const SegmentKind kinds[] = {SegmentKind::perimeterOuter, SegmentKind::perimeterOuter, SegmentKind::travel,
                                 SegmentKind::perimeterOuter, SegmentKind::perimeterInner};
    for (std::size_t i = 0; i < segments.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(segments[i].isOverhangWall, marked[i]);
        EXPECT_EQ(segments[i].kind, kinds[i]);
    }

    // Solid fills likewise.
    const auto fills = allSegments(parseText(";TYPE:Solid infill\nG1 X1 E1 F600\n;TYPE:Internal infill\nG1 X2 E2\n"
                                             ";TYPE:SKIN\nG1 X3 E3\n"));
    // Solid infill and SKIN set the mark; the internal infill between them shows that it does not
    // carry over.
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_TRUE(fills[0].isSolidFill);
    EXPECT_FALSE(fills[1].isSolidFill);
    EXPECT_TRUE(fills[2].isSolidFill);
    EXPECT_EQ(fills[2].kind, SegmentKind::infill);
}

// Where the file gives its lines no width, each line's width is read from the filament it
// deposits over its length in a layer as thick as the file's layer height (the first layer as
// thick as its height): a ripple vase's 1.5 mm line is 1.5 mm wide. A file that gives widths
// keeps them; without a layer height nothing can be read and the default stays.
TEST(GcodeParser, LineWidthFromTheExtrusionWhereTheFileGivesNone)
{
    const double filamentArea = std::numbers::pi * 1.75 * 1.75 / 4.0;
    // Gives the filament needed for a line whose cross-section is a rectangle with half-round
    // ends. For 0.5 wide and 0.3 thick the area is 0.2 * 0.3 + pi * 0.09 / 4 = 0.131 mm²; over 10
    // mm, divided by the 2.405 mm² of the filament, that is about 0.543 mm.
    const auto filamentFor = [&](double width, double thickness, double length) {
        const double area = (width - thickness) * thickness + std::numbers::pi * thickness * thickness / 4.0;
        return area * length / filamentArea;
    };
    // The extrusion is worked out for a length of 10 mm, so x must lie exactly 10 beyond the
    // previous target.
    const auto line = [&](double x, double width, double thickness) {
        return "G1 X" + std::to_string(x) + " E" + std::to_string(filamentFor(width, thickness, 10.0)) + "\n";
    };
    // M83 makes each E an amount of its own. The first line lies at Z 0.3 and must be read at that
    // thickness although the header says 0.2. The last move is only 0.02 mm long and is expected
    // to keep the default width.
    const std::string moves = "M83\nG1 Z0.3 F600\nG1 X0 Y0\n" + line(10, 0.5, 0.3) + "G1 Z0.5\n" + line(20, 1.5, 0.2) +
                              line(30, 0.45, 0.2) + "G1 X30.02 E0.001\n";
    struct Case {
        const char* name;
        std::string header;
        std::vector<float> widths;
    };
    const Case cases[] = {
        {"no width given", ";Layer height: 0.2\n", {0.5f, 1.5f, 0.45f, Segment::defaultLineWidth}},
        {"widths given", ";Layer height: 0.2\n;WIDTH:0.42\n", {0.42f, 0.42f, 0.42f, 0.42f}},
        {"no layer height",
         "",
         {Segment::defaultLineWidth, Segment::defaultLineWidth, Segment::defaultLineWidth, Segment::defaultLineWidth}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Travel says nothing about line width, and leaving it out lets the indices match the
        // expected list.
        std::vector<Segment> extruding;
        for (const auto& segment : allSegments(parseText(c.header + moves))) {
            if (segment.kind != SegmentKind::travel) {
                extruding.push_back(segment);
            }
        }
        ASSERT_EQ(extruding.size(), c.widths.size());
        for (std::size_t i = 0; i < extruding.size(); ++i) {
            EXPECT_NEAR(extruding[i].lineWidth, c.widths[i], 1e-3) << i;
        }
    }
}

// A spiral whose file declares neither a layer height nor widths (a vase drawn by a script) is as
// thick as it climbs in a turn: that is its layer height, and its lines' widths are read from E at
// that thickness, the first turn, on the bed, at its height.
TEST(GcodeParser, AHeaderlessSpiralTakesItsThicknessFromItsClimbPerTurn)
{
    constexpr double rise = 0.36;
    constexpr double width = 1.5;
    constexpr int perTurn = 72;
    constexpr double radius = 20.0;
    const double filamentArea = std::numbers::pi * 1.75 * 1.75 / 4.0;
    // The straight length of one of the 72 moves in a turn, 2 * 20 * sin(2.5°) = about 1.745 mm. E
    // has to fit this chord rather than the arc, because the parser sees straight moves.
    const double chord = 2.0 * radius * std::sin(std::numbers::pi / perTurn);
    const double area = (width - rise) * rise + std::numbers::pi * rise * rise / 4.0;
    std::string text = "M83\nG1 X" + std::to_string(50.0 + radius) + " Y50 Z0.3 F1200\n";
    // Six turns that climb 0.36 / 72 = 0.005 mm with each move, so no single step in Z shows the
    // layer height.
    for (int i = 1; i <= 6 * perTurn; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / perTurn;
        const double z = 0.3 + rise * i / perTurn;
        text += "G1 X" + std::to_string(50.0 + radius * std::cos(angle)) + " Y" +
                std::to_string(50.0 + radius * std::sin(angle)) + " Z" + std::to_string(z) + " E" +
                std::to_string(area * chord / filamentArea) + "\n";
    }
    const PrintJob job = parseText(text);
    ASSERT_TRUE(job.isSpiralVase);
    ASSERT_TRUE(job.layerHeight.has_value());
    EXPECT_NEAR(*job.layerHeight, rise, 1e-3);
    const auto segments = allSegments(job);
    const auto& last = segments.back();
    ASSERT_NE(last.kind, SegmentKind::travel);
    // The last move lies in the sixth turn, well above the bed, so its width is read at the
    // thickness found from the climb.
    EXPECT_NEAR(last.lineWidth, width, 0.01);

    // Declared, the layer height rules as before.
    const PrintJob declared = parseText(";Layer height: 0.2\n" + text);
    ASSERT_TRUE(declared.layerHeight.has_value());
    EXPECT_NEAR(*declared.layerHeight, 0.2, 1e-9);
}

TEST(GcodeParser, ThumbnailBlocksAreSkipped)
{
    // The block holds a time comment and a printing move, neither of which may count: one segment
    // remains, and the duration is computed instead of being taken from the slicer.
    const auto job = parseText("; thumbnail begin 300x300 19856\n; TIME:99\nG1 X100 E100 F600\n; thumbnail end\n"
                               "G1 X1 E1 F600\n");
    EXPECT_EQ(job.segmentCount(), 1u);
    EXPECT_EQ(job.durationSource, PrintJob::DurationSource::computed);

    // The block is recognised with a format suffix after the word thumbnail too.
    const auto qoi = parseText("; thumbnail_QOI begin 16x16 368\n; abc\n; thumbnail_QOI end\nG1 X1 E1 F600\n");
    EXPECT_EQ(qoi.segmentCount(), 1u);
}

TEST(GcodeParser, DeclaredTimeScalesLayerStarts)
{
    // Each layer: 10 mm at F600 = 1 s, then a 0.2 mm Z move at F600 = 0.02 s.
    std::string text = ";TIME:100\n";
    // X alternates between 10 and 0, so that every layer has a 10 mm move and takes the same time.
    for (int layer = 1; layer <= 3; ++layer) {
        text += ";LAYER:" + std::to_string(layer) + "\nG1 Z" + std::to_string(0.2 * layer) + " F600\nG1 X" +
                std::to_string(10 * (layer % 2)) + " E" + std::to_string(layer) + "\n";
    }
    std::vector<ParseProgress> events;
    const auto job = parseText(text, {}, &events);
    ASSERT_EQ(job.layers.size(), 3u);
    EXPECT_EQ(job.durationSource, PrintJob::DurationSource::slicer);
    EXPECT_DOUBLE_EQ(job.estimatedDuration.count(), 100.0);
    const double computed = 3 * 1.02;
    // The computed total of 3.06 s is stretched to 100 s, so the second layer, which starts at
    // 1.02 s on the clock, moves to about 33.3 s.
    EXPECT_NEAR(job.layers[1].startTime.count(), 1.02 * 100.0 / computed, 1e-4);
    for (const auto& event : events) {
        if (const auto* completed = std::get_if<ParseProgress::LayerCompleted>(&event.value)) {
            // Layers are reported while reading goes on, before the computed total is known, so
            // the factor cannot be applied to them yet.
            if (completed->layer.id == 1) {
                EXPECT_NEAR(completed->layer.startTime.count(), 1.02, 1e-4) << "reported layers keep the clock";
            }
        }
    }
    // Only start times are stretched. A layer's duration remains the plain sum of its segments.
    EXPECT_DOUBLE_EQ(job.layers[1].duration().count(),
                     job.layers[1].segments[0].duration().count() + job.layers[1].segments[1].duration().count());
}

TEST(GcodeParser, SegmentLimitStopsReading)
{
    GcodeParser::Configuration configuration;
    configuration.maximumSegments = 10;
    std::string text = repeatedMoves(20);
    text.pop_back(); // even an unterminated last line is not reported once the limit stopped reading
    const auto job = parseText(text, configuration);
    // Reading stops once the limit is exceeded, and the segment that exceeds it is kept: a limit
    // of 10 gives 11.
    EXPECT_EQ(job.segmentCount(), 11u);
    EXPECT_EQ(job.warnings.back(), ParseWarning::segmentLimitReached(10));
    EXPECT_EQ(findWarning(job, Code::truncatedFile), nullptr);

    // Exactly as many segments as allowed is no excess, so the warning must be missing.
    configuration.maximumSegments = 20;
    const auto whole = parseText(repeatedMoves(20), configuration);
    EXPECT_EQ(findWarning(whole, Code::segmentLimitReached), nullptr);
}

TEST(GcodeParser, MedianLayerHeight)
{
    // Three layers give two steps of 0.2, from which the height is taken. No marker is present, so
    // the layers are cut by Z and the fallback is reported.
    const auto three = parseText("G1 Z0.2 F600\nG1 X1 E1\nG1 Z0.4\nG1 X2 E2\nG1 Z0.6\nG1 X3 E3\n");
    ASSERT_EQ(three.layers.size(), 3u);
    ASSERT_TRUE(three.layerHeight.has_value());
    EXPECT_NEAR(*three.layerHeight, 0.2, 1e-9);
    EXPECT_NE(findWarning(three, Code::layerDetectionFellBackToZ), nullptr);

    // A single step between two layers is not enough to state a layer height, so the value stays
    // empty.
    const auto two = parseText("G1 Z0.2 F600\nG1 X1 E1\nG1 Z0.4\nG1 X2 E2\n");
    EXPECT_FALSE(two.layerHeight.has_value());
}

TEST(GcodeParser, OtherArcPlanesAreWarnedAndDrawnInXY)
{
    const auto job = parseText("G18\nG1 X0 Y10 F600\nG2 X10 Y0 I0 J-10 E1\nG19\n");
    // The G1 makes one segment and the quarter circle of radius 10 is split into 13 chords.
    EXPECT_EQ(job.segmentCount(), 14u);
    ASSERT_NE(findWarning(job, Code::unsupportedArcPlane), nullptr);
    // The warning names G18, the plane in force when the arc was drawn, not the later G19.
    EXPECT_EQ(findWarning(job, Code::unsupportedArcPlane)->command(), "G18");
}

TEST(GcodeParser, WarningsComeInTheirOrder)
{
    // One text that sets off seven warnings at once, including the missing line feed at its end.
    // There are no layer markers, yet no fallback to heights is reported, because the file is a
    // spiral vase.
    const std::string text = "; spiral_vase = 1\nG18\nG1 X1.2.3 F0\nG1 Z0.2\nG1 X1 E1\nG1 Z0.4\nG1 X2 E2\n"
                             "G1 Z0.6\nG2 X3 Y1 I1 E3";
    GcodeParser::Configuration configuration;
    const auto job = parseText(text, configuration);
    std::vector<Code> codes;
    for (const auto& warning : job.warnings) {
        codes.push_back(warning.code());
    }
    EXPECT_EQ(codes, (std::vector<Code>{Code::truncatedFile, Code::arcsTessellated, Code::spiralVaseDetected,
                                        Code::invalidNumbers, Code::zeroFeedrate, Code::noFeedrateDeclared,
                                        Code::unsupportedArcPlane}));
    EXPECT_TRUE(job.isSpiralVase);
}

TEST(GcodeParser, LayerMarkers)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t layers;
        std::optional<double> layerHeight;
    };
    const std::string body = "G1 Z0.2 F600\nG1 X1 E1\n%MARK%G1 Z0.4\nG1 X2 E2\n";
    const auto withMarker = [&](const std::string& marker) {
        // Works on a copy, so that each marker goes into a fresh body. The 6 is the length of the
        // placeholder.
        std::string text = body;
        text.replace(text.find("%MARK%"), 6, marker);
        return ";LAYER:0\n" + text;
    };
    // The LAYER:0 in front makes the parser rely on markers, so the move to Z 0.4 no longer cuts
    // on its own. A comment that is wrongly taken for a marker, or a real one that is missed,
    // therefore changes the number of layers.
    const Case cases[] = {
        {"Cura layer", withMarker(";LAYER:1\n"), 2, std::nullopt},
        {"Simplify3D layer", withMarker("; layer 2, Z = 0.400\n"), 2, std::nullopt},
        {"Bambu change", withMarker("; CHANGE_LAYER\n"), 2, std::nullopt},
        // Neither Cura's header line nor a wipe tower's comment is a layer change.
        {"Cura layer height header", ";Layer height: 0.2\n" + withMarker(""), 1, 0.2},
        {"wipe tower layer comment", withMarker("; layer #1\n"), 1, std::nullopt},
        {"layer count", withMarker(";LAYER_COUNT:2\n"), 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto job = parseText(c.text);
        EXPECT_EQ(job.layers.size(), c.layers);
        // Checked only where a height is given, so an empty value here means not tested rather
        // than expected to be absent.
        if (c.layerHeight) {
            EXPECT_EQ(job.layerHeight, c.layerHeight);
        }
        EXPECT_EQ(findWarning(job, Code::layerDetectionFellBackToZ), nullptr);
    }
}

// PrusaSlicer's layer change: LAYER_CHANGE, Z:, HEIGHT:, BEFORE_LAYER_CHANGE, the Z move,
// AFTER_LAYER_CHANGE. The Z move must not make a layer of its own.
TEST(GcodeParser, PrusaSlicerLayerChangeCutsOnce)
{
    std::string text = "; generated by PrusaSlicer 2.5.0\nM83\n";
    // X alternates between 10 and 0, so that each layer has a wall that really moves. M83 lets the
    // E-.8 and E.8 of every layer be amounts that cancel out.
    for (int layer = 1; layer <= 5; ++layer) {
        const std::string z = std::to_string(0.2 * layer);
        text += ";LAYER_CHANGE\n;Z:" + z + "\n;HEIGHT:0.2\n;BEFORE_LAYER_CHANGE\nG92 E0.0\n;" + z +
                "\n\nG1 E-.8 F2100\nG1 Z" + z + " F10800\n;AFTER_LAYER_CHANGE\n;" + z +
                "\nG1 E.8 F2100\n;TYPE:External perimeter\nG1 X" + std::to_string(10 * (layer % 2)) + " E.5 F1200\n";
    }
    const auto job = parseText(text);
    ASSERT_EQ(job.layers.size(), 5u);
    for (std::size_t i = 0; i < job.layers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(job.layers[i].z, 0.2 * double(i + 1), 1e-6);
        // The retraction comes after the marker and thus belongs to the new layer. Pushing the
        // filament back is neither a retraction nor a segment, so only the Z move and the wall are
        // left as the two segments.
        EXPECT_EQ(job.layers[i].retractions.size(), 1u);
        EXPECT_EQ(job.layers[i].segments.size(), 2u);
    }
    EXPECT_NEAR(*job.layerHeight, 0.2, 1e-9);
}

TEST(GcodeParser, ToolNumbersAreBounded)
{
    // From 255 on, a T is a printer command and the tool stays.
    const auto job = parseText("T3\nG1 X1 E1 F600\nT70000\nG1 X2 E2\nT-4\nG1 X3 E3\nT1\nG1 X4 F600\n");
    const auto segments = allSegments(job);
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(segments[0].tool, 3);
    // T70000 leaves tool 3 selected.
    EXPECT_EQ(segments[1].tool, 3);
    // The negative number in T-4 ends up as tool 0 instead of keeping tool 3.
    EXPECT_EQ(segments[2].tool, 0);
    EXPECT_EQ(job.usedTools, (std::vector<int>{0, 3})) << "travel of tool 1 deposits nothing";
    EXPECT_TRUE(job.isMultiMaterial());
}

TEST(GcodeParser, SpiralVaseIsDetected)
{
    std::string text = "G1 Z0.2 F600\nG1 X1 E1\n";
    double z = 0.2;
    // X changes on every move while Z climbs 0.01, which brings the head from 0.2 to 1.2 in 100
    // steps without a separate Z move.
    for (int i = 0; i < 100; ++i) {
        z += 0.01;
        text += "G1 X" + std::to_string(i % 2 ? 1 : 0) + " Z" + std::to_string(z) + " E" + std::to_string(2 + i) + "\n";
    }
    const auto job = parseText(text);
    EXPECT_TRUE(job.isSpiralVase);
    EXPECT_NE(findWarning(job, Code::spiralVaseDetected), nullptr);
    EXPECT_EQ(findWarning(job, Code::layerDetectionFellBackToZ), nullptr);
    // A spiral has no level layers, but it must still be divided into several so that it can be
    // shown step by step.
    EXPECT_GE(job.layers.size(), 4u);
}

TEST(GcodeParser, HeaderFactsReachTheJob)
{
    // The layer height stands after the move on purpose: facts that follow the first move must
    // reach the job as well.
    const auto job = parseText("; generated by PrusaSlicer 2.7.1\n; printer_model = MK4\n; filament_type = PETG\n"
                               "; filament_colour = #FF8000\nG1 X1 E1 F600\n; layer_height = 0.15\n");
    ASSERT_TRUE(job.slicer.has_value());
    EXPECT_EQ(job.slicer->version, "2.7.1");
    EXPECT_EQ(job.printerModel, "MK4");
    EXPECT_EQ(job.filament.material, FilamentInfo::Material::petg);
    // The colour's hex digits are kept as one number, red in the highest of the three bytes.
    EXPECT_EQ(job.filament.toolColors, std::vector<std::uint32_t>{0xFF8000});
    EXPECT_EQ(job.layerHeight, 0.15);
    EXPECT_EQ(job.source, std::filesystem::path("test.gcode"));
}

TEST(GcodeParser, BadBytesInCommentsAreRepaired)
{
    const auto job = parseText("; printer_model = MK\xFF\xC3\n;TYPE:Ext\xE9rieur perimeter\nG1 X1 E1 F600\n");
    ASSERT_TRUE(job.printerModel.has_value());
    // Both bytes are invalid where they stand, and each is replaced by its own U+FFFD, which is EF
    // BF BD in UTF-8.
    EXPECT_EQ(*job.printerModel, "MK\xEF\xBF\xBD\xEF\xBF\xBD");
    // The damaged first word no longer matches an outer wall, so the word perimeter decides and
    // gives an inner one.
    EXPECT_EQ(allSegments(job)[0].kind, SegmentKind::perimeterInner);
}

TEST(GcodeParser, StopsWithCancelledAtAProgressPoint)
{
    GcodeParser::Configuration configuration;
    configuration.progressLineInterval = 5;
    std::stop_source stop;
    int reports = 0;
    const ProgressCallback callback = [&](const ParseProgress& progress) {
        if (std::holds_alternative<ParseProgress::Reading>(progress.value) && ++reports == 2) {
            stop.request_stop();
        }
    };
    const std::string text = repeatedMoves(100);
    EXPECT_THROW(GcodeParser(configuration).parseSynchronously(bytesOf(text), "x.gcode", callback, stop.get_token()),
                 Cancelled);
    EXPECT_EQ(reports, 2);

    std::stop_source stopped;
    // Stopped before the call, so parsing must end in Cancelled even though no callback is passed.
    stopped.request_stop();
    EXPECT_THROW(GcodeParser(configuration).parseSynchronously(bytesOf(text), "x.gcode", stopped.get_token()),
                 Cancelled);
}

// Scrambled input of every kind the reader meets must end in a job or a ParseError, never a crash or hang.
TEST(GcodeParser, SurvivesScrambledInput)
{
    // The line feed is listed three times to make line ends frequent enough that commands form.
    // Some pieces are broken on purpose, such as lone UTF-8 lead bytes, numbers beyond the
    // accepted range and comment keys without a value.
    const char* const pieces[] = {
        "G1",
        "G0",
        "G2",
        "G3",
        "G4",
        "G20",
        "G21",
        "G28",
        "G90",
        "G91",
        "G92",
        "G18",
        "M82",
        "M83",
        "T",
        " X",
        " Y",
        " Z",
        " E",
        " F",
        " I",
        " J",
        " R",
        " P",
        " S",
        "-",
        "+",
        ".",
        "1",
        "0",
        "9",
        "25.4",
        "999999",
        "1000001",
        "*",
        ";",
        "\r",
        "\n",
        "\n",
        "\n",
        "\t",
        "%",
        "\xFF",
        "\xC3",
        "\x01",
        ";LAYER_CHANGE\n",
        ";Z:",
        ";TYPE:Skirt\n",
        ";TYPE:Wipe\n",
        ";WIDTH:",
        "; thumbnail begin\n",
        "; thumbnail end\n",
        ";TIME:",
        "; layer_height = ",
        ";LAYER ",
        "e",
        "x",
    };
    // A fixed seed makes every run try the same 300 texts.
    std::mt19937 random(20'261'217);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    GcodeParser::Configuration configuration;
    configuration.progressLineInterval = 7;
    // Keeps a round short, and a small limit also lets the stop at the limit be reached more
    // easily.
    configuration.maximumSegments = 5'000;
    for (int round = 0; round < 300; ++round) {
        std::string text;
        // The texts grow from 50 pieces in the first round to 947 in the last.
        const int length = 50 + round * 3;
        for (int k = 0; k < length; ++k) {
            text += pieces[pick(random)];
        }
        // Prints the whole scrambled text with a failure, so that the case can be turned into a
        // test of its own.
        SCOPED_TRACE(text);
        try {
            const auto job = parseText(text, configuration);
            // If parsing succeeds there must be at least one layer; a text without any has to end
            // in the error below.
            EXPECT_FALSE(job.layers.empty());
            for (std::size_t i = 0; i < job.layers.size(); ++i) {
                ASSERT_EQ(job.layers[i].id, int(i));
                for (const auto& segment : job.layers[i].segments) {
                    ASSERT_LE(segment.tool, Segment::maxToolNumber);
                }
            }
        } catch (const ParseError& error) {
            // The text is never empty and no piece holds a NUL or a container's signature, so
            // having nothing to print is the only reason left for a refusal.
            EXPECT_EQ(error.code(), ParseError::Code::noPrintableMoves);
        }
    }
}
