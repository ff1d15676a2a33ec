/*
 * Checks how G-code text is split into numbered lines, found again and decoded, from raw bytes up
 * to the rows a view shows. GcodeLineIndex::of records where every 4096th line begins, and the
 * excerpts and the line store start reading from those checkpoints. A GcodeLineStore needs the
 * bytes, their index and the result of countLines, all three from the same text; it then decodes
 * lines block by block and caches a few blocks. Lines are numbered from 1, rows from 0.
 */
#include "tests/GcodeText/TextTestSupport.h"

#include "GcodeText/GcodeExcerpt.h"
#include "GcodeText/GcodeLineIndex.h"
#include "GcodeText/GcodeLineStore.h"

#include <gtest/gtest.h>

namespace stratavue {
namespace {

using test::bytesOf;

// "L1\nL2\n…" up to line count, each line ended by LF.
std::string numberedLines(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text.append("L").append(std::to_string(i)).append("\n");
    return text;
}

std::int64_t offsetOfLine(const std::string& text, int line)
{
    std::size_t at = 0;
    for (int i = 1; i < line; ++i)
        at = text.find('\n', at) + 1;
    return std::int64_t(at);
}

// The UTF-8 form of U+FFFD, which takes the place of bytes that cannot be decoded.
const std::string replacement = "\xEF\xBF\xBD";

TEST(GcodeLineIndex, CheckpointsEvery4096Lines)
{
    const std::string exact = numberedLines(4096);
    const std::string tenThousand = numberedLines(10'000);
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::int64_t> checkpoints;
    };
    const std::vector<Case> cases = {
        {"empty text", "", {0}},
        {"no line feed", "G28", {0}},
        {"exactly 4096 lines ending with LF", exact, {0, std::int64_t(exact.size())}},
        {"4096 lines without the last LF", exact.substr(0, exact.size() - 1), {0}},
        {"10,000 lines", tenThousand, {0, offsetOfLine(tenThousand, 4097), offsetOfLine(tenThousand, 8193)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GcodeLineIndex::of(bytesOf(c.text).span()).checkpoints, c.checkpoints);
    }
}

TEST(GcodeLineIndex, LineTexts)
{
    const std::string a199(199, 'a');
    const std::string a198(198, 'a');
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    // The limit of 200 counts bytes and cuts before decoding: after 199 letters only the first
    // byte of a two-byte character fits, and it becomes one replacement. A valid start cut short,
    // such as E2 82, gives one replacement for the whole piece, while the bytes of an impossible
    // sequence are replaced one by one.
    const std::vector<Case> cases = {
        {"plain", "G1 X1", "G1 X1"},
        {"one CR before the end is dropped", "G1 X1\r", "G1 X1"},
        {"only one CR is dropped", "G1\r\r", "G1\r"},
        {"a lone CR is empty", "\r", ""},
        {"a CR inside stays", "G1\rX1", "G1\rX1"},
        {"300 bytes keep their first 200", std::string(300, 'x'), std::string(200, 'x')},
        {"an invalid byte", "G1 \xFF X1", "G1 " + replacement + " X1"},
        {"a two-byte character cut at byte 200", a199 + "\xC3\xA9", a199 + replacement},
        {"a three-byte character cut at byte 200", a198 + "\xE2\x82\xAC", a198 + replacement},
        {"a character ending at byte 200 stays", a198 + "\xC3\xA9" + "zz", a198 + "\xC3\xA9"},
        {"a sequence cut short inside the line", "a\xE2\x82z", "a" + replacement + "z"},
        {"an overlong form is two bad bytes", "\xC0\xAF", replacement + replacement},
        {"a surrogate is rejected byte by byte", "\xED\xA0\x80", replacement + replacement + replacement},
        {"a four-byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GcodeLineIndex::lineText(bytesOf(c.bytes).span()), c.text);
    }
}

TEST(GcodeExcerpt, LinesAroundATarget)
{
    const std::string tenThousand = numberedLines(10'000);
    // Builds the expected lines from first to last, and adds an empty line numbered blankAfter
    // when that is above 0.
    const auto range = [](std::int64_t first, std::int64_t last, std::int64_t blankAfter = 0) {
        std::vector<GcodeExcerpt::Line> lines;
        for (std::int64_t n = first; n <= last; ++n)
            lines.push_back({n, std::string("L").append(std::to_string(n))});
        if (blankAfter > 0)
            lines.push_back({blankAfter, ""});
        return lines;
    };
    struct Case {
        const char* name;
        std::string text;
        std::int64_t line;
        GcodeExcerpt expected;
    };
    // The excerpt holds up to five lines on each side of its target. For 4101 it begins at 4096,
    // one line before the second checkpoint, so the scan has to go back to the start; for 4102 it
    // begins right at that checkpoint. Text that ends with a line end has one more, empty line
    // after it.
    const std::vector<Case> cases = {
        {"an empty text", "", 1, GcodeExcerpt::empty()},
        {"line 0", tenThousand, 0, GcodeExcerpt::empty()},
        {"a negative line", tenThousand, -4, GcodeExcerpt::empty()},
        {"line 1", tenThousand, 1, {range(1, 6), 1}},
        {"line 3", tenThousand, 3, {range(1, 8), 3}},
        {"line 4101, scanned from the start", tenThousand, 4101, {range(4096, 4106), 4101}},
        {"line 4102, from the second checkpoint", tenThousand, 4102, {range(4097, 4107), 4102}},
        {"the last line and the empty remainder", tenThousand, 10'000, {range(9995, 10'000, 10'001), 10'000}},
        {"beyond the text", tenThousand, 20'000, {{}, 20'000}},
        {"two one-letter lines", "a\nb\n", 2, {{{1, "a"}, {2, "b"}, {3, ""}}, 2}},
        {"CR LF lines", "G1\r\n\r\nG2\r\n", 2, {{{1, "G1"}, {2, ""}, {3, "G2"}, {4, ""}}, 2}},
        {"CR lines", "G1\r\rG2\r", 2, {{{1, "G1"}, {2, ""}, {3, "G2"}, {4, ""}}, 2}},
        {"mixed line ends", "G1\rG2\nG3\r\nG4", 3, {{{1, "G1"}, {2, "G2"}, {3, "G3"}, {4, "G4"}}, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SharedBytes text = bytesOf(c.text);
        EXPECT_EQ(GcodeExcerpt::around(c.line, text.span(), GcodeLineIndex::of(text.span())), c.expected);
    }
}

TEST(GcodeLineStore, LineScan)
{
    struct Case {
        const char* name;
        std::string text;
        std::int64_t lineCount;
        std::vector<std::int32_t> codeLines;
    };
    const std::vector<Case> cases = {
        {"empty text", "", 0, {}},
        {"one line ended by LF", "G28\n", 1, {1}},
        {"one line without LF", "G28", 1, {1}},
        {"comments, blanks and a command", ";c\n  ;c\n\n \t \nG28\n", 5, {5}},
        {"a blank CR LF line is blank", "\r\nG1\r\n", 2, {2}},
        {"old Mac lines end at CR", "G1\rG2\r;c\r\rG3", 5, {1, 2, 5}},
        {"every line end alike", "G1\nG2\r\nG3\rG4\n", 4, {1, 2, 3, 4}},
        {"a line feed alone", "\n", 1, {}},
        {"text after the last LF is a line", "G1\n;end", 2, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scan = GcodeLineStore::countLines(bytesOf(c.text).span());
        ASSERT_TRUE(scan);
        EXPECT_EQ(scan->lineCount, c.lineCount);
        EXPECT_EQ(scan->codeLines, c.codeLines);
        // The list stays as long as its document: no room beyond its lines.
        EXPECT_EQ(scan->codeLines.capacity(), scan->codeLines.size());
    }
}

TEST(GcodeLineStore, RefusesMoreLinesThanItCanNumber)
{
    // The second argument is the highest number of lines accepted. Three lines pass with or
    // without the last LF; a fourth is refused even when it is empty, as in the last text.
    EXPECT_TRUE(GcodeLineStore::countLines(bytesOf("a\nb\nc\n").span(), 3));
    EXPECT_TRUE(GcodeLineStore::countLines(bytesOf("a\nb\nc").span(), 3));
    EXPECT_FALSE(GcodeLineStore::countLines(bytesOf("a\nb\nc\nd").span(), 3));
    EXPECT_FALSE(GcodeLineStore::countLines(bytesOf("a\nb\nc\n\n").span(), 3));
}

// Builds a store whose index and scan come from the same bytes. The scan is dereferenced
// unchecked, so the text must stay within countLines' default limit.
GcodeLineStore storeOf(const std::string& text)
{
    const SharedBytes bytes = bytesOf(text);
    auto index = GcodeLineIndex::of(bytes.span());
    return GcodeLineStore(bytes, std::move(index), *GcodeLineStore::countLines(bytes.span()));
}

TEST(GcodeLineStore, ReadsLinesByNumber)
{
    GcodeLineStore store = storeOf(numberedLines(15'000));
    ASSERT_EQ(store.lineCount(), 15'000);
    struct Case {
        std::int64_t line;
        std::string text;
    };
    // The numbers sit at the edges: 2048 ends a block and 2049 begins the next, 4097, 8193 and
    // 12,289 each begin at a checkpoint, and 0, -1 and 15,001 lie outside the text and give an
    // empty string.
    const std::vector<Case> cases = {
        {0, ""},         {-1, ""},        {1, "L1"},          {2048, "L2048"},    {2049, "L2049"},
        {4097, "L4097"}, {8193, "L8193"}, {12'289, "L12289"}, {15'000, "L15000"}, {15'001, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(store.line(c.line), c.text);
    }
    GcodeLineStore fresh = storeOf(numberedLines(5000));
    EXPECT_EQ(fresh.line(2048), "L2048");
    EXPECT_EQ(fresh.cachedBlocks(), (std::deque<std::int64_t>{0}));
    EXPECT_EQ(fresh.line(2049), "L2049");
    EXPECT_EQ(fresh.cachedBlocks(), (std::deque<std::int64_t>{0, 1}));
    EXPECT_EQ(storeOf("x\n" + std::string(500, 'y') + "\n").line(2), std::string(200, 'y'));
    EXPECT_EQ(storeOf("").line(1), "");
    EXPECT_EQ(storeOf("\r\nG1\r\n").line(1), "");
    EXPECT_EQ(storeOf("G1 X1\rG1 X2\r").line(2), "G1 X2");
}

TEST(GcodeLineStore, KeepsSixBlocksFirstInFirstOut)
{
    const std::string text = numberedLines(8 * 2048);
    const auto firstLineOf = [](std::int64_t block) { return block * GcodeLineStore::linesPerBlock + 1; };

    GcodeLineStore store = storeOf(text);
    // Seven blocks are read into room for six, so block 0, the first in, has to go.
    for (std::int64_t block = 0; block <= 6; ++block)
        store.line(firstLineOf(block));
    EXPECT_EQ(store.cachedBlocks(), (std::deque<std::int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(store.line(firstLineOf(0)), "L1"); // decoded again
    EXPECT_EQ(store.cachedBlocks(), (std::deque<std::int64_t>{2, 3, 4, 5, 6, 0}));

    // Tells first in, first out from least recently used: under the latter, reading block 0 again
    // before block 6 would save it, and block 1 would go instead.
    GcodeLineStore renewed = storeOf(text);
    for (std::int64_t block = 0; block <= 5; ++block)
        renewed.line(firstLineOf(block));
    renewed.line(firstLineOf(0) + 7); // a read does not renew block 0
    renewed.line(firstLineOf(6));
    EXPECT_EQ(renewed.cachedBlocks(), (std::deque<std::int64_t>{1, 2, 3, 4, 5, 6}));
}

TEST(GcodeLineStore, ServesRowsForBothModesWithoutAListOfEveryLine)
{
    GcodeLineStore store = storeOf(";head\nG28\n\nG1 X1\n;tail\nG1 X2");
    using Rows = GcodeLineStore::Rows;
    EXPECT_EQ(store.rowCount(Rows::allLines), 6);
    EXPECT_EQ(store.rowCount(Rows::codeLines), 3);
    struct Case {
        Rows rows;
        std::int64_t row;
        std::int64_t line;
    };
    for (const Case& c : std::vector<Case>{{Rows::allLines, 0, 1},
                                           {Rows::allLines, 5, 6},
                                           {Rows::allLines, 6, 0},
                                           {Rows::allLines, -1, 0},
                                           {Rows::codeLines, 0, 2},
                                           {Rows::codeLines, 1, 4},
                                           {Rows::codeLines, 2, 6},
                                           {Rows::codeLines, 3, 0}}) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(store.lineAt(c.rows, c.row), c.line);
    }
    EXPECT_EQ(store.rowOf(Rows::allLines, 4), 3);
    EXPECT_EQ(store.rowOf(Rows::allLines, 99), 5);
    EXPECT_EQ(store.rowOf(Rows::allLines, 0), std::nullopt);
    EXPECT_EQ(store.rowOf(Rows::codeLines, 1), std::nullopt); // no code line at or before line 1
    EXPECT_EQ(store.rowOf(Rows::codeLines, 3), 0);            // the nearest code line before: 2
    EXPECT_EQ(store.rowOf(Rows::codeLines, 6), 2);
}

TEST(GcodeLineStore, DecodesConsecutiveLines)
{
    const std::string text = numberedLines(5000);
    const SharedBytes bytes = bytesOf(text);
    const GcodeLineIndex index = GcodeLineIndex::of(bytes.span());
    const auto lines = GcodeLineStore::decodeLines(3, 4095, bytes.span(), index);
    EXPECT_EQ(lines, (std::vector<std::string>{"L4095", "L4096", "L4097"}));
    // From 4999 only two numbered lines are left, plus the empty one after the last LF, so five
    // asked for give three.
    EXPECT_EQ(GcodeLineStore::decodeLines(5, 4999, bytes.span(), index),
              (std::vector<std::string>{"L4999", "L5000", ""}));
    EXPECT_TRUE(GcodeLineStore::decodeLines(5, 0, bytes.span(), index).empty());
    EXPECT_TRUE(GcodeLineStore::decodeLines(5, 1, {}, GcodeLineIndex{}).empty());
}

} // namespace
} // namespace stratavue
