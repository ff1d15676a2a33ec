/*
 * Checks ASCII case folding, case-blind search and UTF-8 repair against tables of inputs and
 * expected results. Each row is named through SCOPED_TRACE, and EXPECT lets the loop go on, so one
 * run reports every row that fails. Folding and search must leave bytes above 0x7F as they are,
 * while repair may replace them only where they begin no well-formed sequence.
 */
#include "GcodeCore/TextDecoding.h"

#include <gtest/gtest.h>

#include <string>

using namespace stratavue;

namespace {

const std::string replacement = "\xEF\xBF\xBD";

// The span borrows the string's storage, so the string has to outlive it.
std::span<const unsigned char> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

} // namespace

TEST(TextDecoding, AsciiCaseFolding)
{
    struct Case {
        const char* name;
        std::string text;
        std::string lower;
        std::string upper;
    };
    // The characters @, [, ` and { stand directly outside the two letter ranges, so a bound that
    // is off by one shows. C1 and E1 differ by 0x20, as A and a do, yet must not be folded.
    const Case cases[] = {
        {"letters", "PrusaSlicer 2.7", "prusaslicer 2.7", "PRUSASLICER 2.7"},
        {"edges of the alphabet", "@AZ[`az{", "@az[`az{", "@AZ[`AZ{"},
        {"empty", "", "", ""},
        {"UTF-8 kept as it is", "\xC3\x89t\xC3\xA9 \xC3\x80", "\xC3\x89t\xC3\xA9 \xC3\x80",
         "\xC3\x89T\xC3\xA9 \xC3\x80"},
        {"bytes above 0x7F", "\xC1\xE1\xFF", "\xC1\xE1\xFF", "\xC1\xE1\xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(asciiLowercased(c.text), c.lower);
        EXPECT_EQ(asciiUppercased(c.text), c.upper);
    }

    struct Search {
        const char* text;
        const char* needle;
        bool found;
    };
    // An empty needle is found even in empty text. In "tthumbnail" the match fails at the second t
    // and has to start again from there.
    const Search searches[] = {
        {"; THUMBNAIL_BLOCK_START", "thumbnail", true},
        {"; thumbnail end", "THUMBNAIL END", true},
        {"; thumb", "thumbnail", false},
        {"abc", "", true},
        {"", "a", false},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t", false},
        {"", "", true},
        {"tthumbnail", "thumbnail", true},
        {"; thumbnaiL", "THUMBNAIL", true},
        {"; Thumbnai", "thumbnail", false},
        {"tttt", "ttttt", false},
    };
    for (const auto& s : searches) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(containsIgnoringAsciiCase(s.text, s.needle), s.found);
    }
}

TEST(TextDecoding, UTF8Repair)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string repaired;    // one U+FFFD per byte that begins no well-formed sequence
        std::size_t prefixTaken; // of the first sequence: its maximal ill-formed subpart when cut
        bool valid;
    };
    const std::string r = replacement;
    // Some literals are split because a hex escape would take a following a or A as one more
    // digit.
    const Case cases[] = {
        {"ASCII", "G1 X1", "G1 X1", 1, true},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 2,
         true},
        {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", 4, true},
        {"overlong two bytes", "\xC0\xAF", r + r, 1, false},
        {"overlong three bytes", "\xE0\x80\xAF", r + r + r, 1, false},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", r + r + r + r, 1, false},
        {"surrogate", "\xED\xA0\x80", r + r + r, 1, false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r, 1, false},
        {"lead byte beyond F4", "\xF5\x80\x80\x80", r + r + r + r, 1, false},
        {"lone continuation byte",
         "\x80"
         "a",
         r + "a", 1, false},
        {"cut at the end", "\xE2\x82", r + r, 2, false},
        {"cut three of four",
         "\xF0\x9F\x98"
         "A",
         r + r + r + "A", 3, false},
        {"cut by ASCII",
         "\xE2\x82"
         "A",
         r + r + "A", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(repairedUTF8(c.bytes), c.repaired);
        EXPECT_EQ(isValidUTF8(bytesOf(c.bytes)), c.valid);
        EXPECT_EQ(isValidUTF8(bytesOf(c.repaired)), true);
        // The two functions count differently: for E2 82 the prefix takes both bytes as one cut
        // sequence, while repair writes one replacement for each.
        EXPECT_EQ(utf8Prefix(bytesOf(c.bytes)).taken, c.prefixTaken);
    }

    // Earlier content in the output string must be replaced, not appended to.
    std::string reused = "left over";
    repairUTF8("\xFF"
               "ok",
               reused);
    EXPECT_EQ(reused, replacement + "ok");
    EXPECT_EQ(utf8Prefix({}).taken, 0u);
}
