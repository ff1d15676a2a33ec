/*
 * Feeds STLParser binary and ASCII models, from fixtures and from bytes built here, and compares
 * the triangles, warnings and errors it gives back. Binary input comes from binarySTL, which lays
 * out the records by hand so that a test can make the count or the header disagree with the
 * content. The failure table goes through parseError, which turns a throw into a value to compare.
 * Across the cases, unusable facets are left out and counted in one warning, while unusable vertex
 * lines in text are passed over without one. Input that leaves no triangle is an error, not an
 * empty result.
 */
#include "GcodeCore/Cancelled.h"
#include "GcodeCore/ParseError.h"
#include "GcodeCore/STLParser.h"

#include "tests/GcodeCore/ArchiveBuilder.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace stratavue;
using stratavue::testing::byteVectorOf;
using stratavue::testing::readFixture;

namespace {

// A binary STL with the given facets; `declaredCount` overrides the count field.
std::vector<std::byte> binarySTL(const std::vector<Triangle>& facets, std::optional<std::uint32_t> declaredCount = {},
                                 std::string_view header = "binary")
{
    // A binary STL has an 80-byte header, a 4-byte count and 50 bytes per facet, so two facets
    // take 184 bytes. Zero filling leaves the normals and the two trailing bytes of each record at
    // 0.
    std::vector<std::byte> bytes(84 + 50 * facets.size(), std::byte{0});
    // The cap of 80 keeps a long header from running into the count.
    std::memcpy(bytes.data(), header.data(), std::min<std::size_t>(header.size(), 80));
    const std::uint32_t count = declaredCount.value_or(std::uint32_t(facets.size()));
    // The count and the floats are copied in the host's byte order, which matches STL's
    // little-endian layout only on a little-endian machine.
    std::memcpy(bytes.data() + 80, &count, 4);
    for (std::size_t i = 0; i < facets.size(); ++i) {
        std::byte* record = bytes.data() + 84 + 50 * i;
        const glm::vec3* corners[3] = {&facets[i].a, &facets[i].b, &facets[i].c};
        for (int v = 0; v < 3; ++v) {
            // The first 12 bytes of a record hold the normal, so the corners start at 12, 24 and
            // 36 and end at 48. Each copy takes x, y and z at once and relies on them lying next
            // to each other in glm::vec3.
            std::memcpy(record + 12 + 12 * v, &corners[v]->x, 12);
        }
    }
    return bytes;
}

const Triangle unitFacet{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

ParseError parseError(std::span<const std::byte> bytes)
{
    try {
        (void)STLParser::parse(bytes);
    } catch (const ParseError& error) {
        return error;
    }
    // FAIL() returns void and can't be used in a function with a result. ADD_FAILURE records the
    // failure and goes on, so the value returned next can't make a test pass, even where emptyFile
    // is the expected error.
    ADD_FAILURE() << "no error";
    return ParseError::emptyFile();
}

} // namespace

TEST(STLParser, BinaryAndASCIICubesGiveTheSameTriangles)
{
    const auto binary = readFixture("cube20.stl");
    const auto ascii = readFixture("cube20-ascii.stl");
    ASSERT_TRUE(STLParser::isBinary(binary));
    ASSERT_FALSE(STLParser::isBinary(ascii));
    const auto fromBinary = STLParser::parse(binary);
    const auto fromASCII = STLParser::parse(ascii);
    EXPECT_EQ(fromBinary.triangles.size(), 140u);
    EXPECT_TRUE(fromBinary.warnings.empty());
    EXPECT_EQ(fromASCII.warnings, fromBinary.warnings);
    // The ASCII export prints six significant digits, so the corners agree to that precision.
    ASSERT_EQ(fromASCII.triangles.size(), fromBinary.triangles.size());
    // Triangles are paired by index, so both readers must also keep the facets in file order.
    for (std::size_t i = 0; i < fromBinary.triangles.size(); ++i) {
        const Triangle& b = fromBinary.triangles[i];
        const Triangle& a = fromASCII.triangles[i];
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(a.a[axis], b.a[axis], 1e-4f);
            EXPECT_NEAR(a.b[axis], b.b[axis], 1e-4f);
            EXPECT_NEAR(a.c[axis], b.c[axis], 1e-4f);
        }
    }
}

TEST(STLParser, Triangle)
{
    // The lowest z is at the third corner and the highest at the second, so looking at the first
    // corner alone would fail.
    const Triangle t{{0, 0, 1}, {2, 0, 3}, {0, 2, -1}};
    EXPECT_EQ(t.minimumZ(), -1.0f);
    EXPECT_EQ(t.maximumZ(), 3.0f);
    EXPECT_FALSE(t.isDegenerate());
    EXPECT_EQ(unitFacet.normal(), glm::vec3(0, 0, 1));
    const Triangle needle{{0, 0, 0}, {1e-20f, 0, 0}, {0, 1e-20f, 0}};
    EXPECT_TRUE(needle.isDegenerate()); // squared cross product is subnormal
    EXPECT_TRUE((Triangle{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}.isDegenerate()));
    // The cross product of these edges contains infinity times zero, which is NaN. A plain
    // "smaller than" test is false for NaN, so isDegenerate has to cover that case too.
    EXPECT_TRUE((Triangle{{0, 0, 0}, {infinity, 0, 0}, {0, 1, 0}}.isDegenerate()));
    EXPECT_EQ(std::hash<Triangle>{}(t), std::hash<Triangle>{}(Triangle(t)));
}

TEST(STLParser, Failures)
{
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
        ParseError expected;
    };
    std::vector<std::byte> headerOnly(84, std::byte{0});
    // Several cases hinge on size against count. The 85 zero bytes declare no facets, which calls
    // for exactly 84 bytes, and the lying count of 1000 calls for 50,084 bytes where only 184
    // exist.
    const Case cases[] = {
        {"empty", {}, ParseError::emptyFile()},
        {"84 bytes without triangles", headerOnly, ParseError::malformedSTL("noTriangles")},
        {"85 zero bytes are text without vertices", std::vector<std::byte>(85, std::byte{0}),
         ParseError::malformedSTL("noTriangles")},
        {"count lies", binarySTL({unitFacet, unitFacet}, 1000), ParseError::malformedSTL("noTriangles")},
        {"only degenerate binary", binarySTL({Triangle{{0, 0, 0}, {0, 0, 0}, {1, 1, 1}}}),
         ParseError::malformedSTL("noTriangles")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseError(c.bytes), c.expected);
    }
}

TEST(STLParser, BinaryRecords)
{
    // A header that begins with "solid" is still binary; NaN reads as 0, infinities stay.
    const auto bytes =
        binarySTL({Triangle{{notANumber, 0, 0}, {1, 0, 0}, {0, 1, 0}}, Triangle{{0, 0, 0}, {0, 0, 0}, {0, 0, 1}},
                   Triangle{{0, 0, 0}, {infinity, 0, 0}, {0, 1, 0}}, Triangle{{0, 0, 5}, {1, 0, 5}, {0, 1, 6}}},
                  {}, "solid pretending");
    ASSERT_TRUE(STLParser::isBinary(bytes));
    const auto result = STLParser::parse(bytes);
    // Of the four records, the second has two equal corners and the third an infinite one, so both
    // are dropped and counted. The first becomes unitFacet once its NaN reads as 0, and the fourth
    // moves up to index 1.
    ASSERT_EQ(result.triangles.size(), 2u);
    EXPECT_EQ(result.triangles[0], unitFacet);
    EXPECT_EQ(result.triangles[1].c, glm::vec3(0, 1, 6));
    EXPECT_EQ(result.warnings, std::vector{ParseWarning::degenerateTriangles(2)});

    // One facet makes 134 bytes; a single byte more breaks the match with the count, and the data
    // no longer passes as binary.
    auto trailing = binarySTL({unitFacet});
    trailing.push_back(std::byte{'\n'});
    EXPECT_FALSE(STLParser::isBinary(trailing));
}

TEST(STLParser, ASCIIVertexLines)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<Triangle> triangles;
        std::vector<ParseWarning> warnings;
    };
    // Vertices are gathered in threes whatever lines stand between them. A rejected line doesn't
    // use up a place: after the infinite vertex, the next three still form unitFacet. "vertex" and
    // "VERTEX" are accepted but "Vertex" is not, words after the third number are ignored, and
    // vertices left over at the end are dropped without a warning.
    const Case cases[] = {
        {"infinite vertex skipped", "vertex 1 2 inf\nvertex 0 0 0\nvertex 1 0 0\n  vertex 0 1 0  \n", {unitFacet}, {}},
        {"seventh vertex dropped",
         "vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nVERTEX 0 0 1\nvertex 1 0 1\nvertex 0 1 1\nvertex 9 9 9\n",
         {unitFacet, Triangle{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}},
         {}},
        {"equal vertices counted",
         "vertex 0 0 0\nvertex 0 0 0\nvertex 0 1 0\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n",
         {unitFacet},
         {ParseWarning::degenerateTriangles(1)}},
        {"mixed case and short lines ignored",
         "Vertex 5 5 5\nvertex 1 2\nvertex 0 0 0 extra\r\nvertex +1e0 0 0\rvertex 0 1.0 0\n",
         {unitFacet},
         {}},
        {"other line breaks", "vertex 0 0 0\vvertex 1 0 0\fvertex 0 1 0", {unitFacet}, {}},
        {"unicode line breaks and spaces",
         "vertex 0 0 0\xE2\x80\xA8\xC2\xA0vertex 1 0 0\xC2\x85vertex 0 1 0\xE2\x80\x83",
         {unitFacet},
         {}},
        {"latin-1 text", "solid caf\xE9\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\x85vertex 5 5 5\n", {unitFacet}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = STLParser::parse(byteVectorOf(c.text));
        EXPECT_EQ(result.triangles, c.triangles);
        EXPECT_EQ(result.warnings, c.warnings);
    }
}

TEST(STLParser, ASCIIWordsAreSeparatedByAnyWhiteSpace)
{
    // The cube as written, then with its spaces and line ends respelled as other writers do.
    const auto original = readFixture("cube20-ascii.stl");
    const std::string text(reinterpret_cast<const char*>(original.data()), original.size());
    // Replaces every space and every line feed of the cube's text, indentation included, and
    // leaves all other characters alone.
    const auto respelled = [&](std::string_view space, std::string_view lineEnd) {
        std::string out;
        for (const char c : text) {
            if (c == ' ') {
                out += space;
            } else if (c == '\n') {
                out += lineEnd;
            } else {
                out += c;
            }
        }
        return out;
    };
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"tabs", respelled("\t", "\n")},
        {"tabs and CR LF", respelled("\t", "\r\n")},
        {"runs of spaces", respelled("   ", "\n")},
        {"a space and a tab", respelled(" \t", "\n")},
        {"a carriage return before CR LF", respelled(" ", "\r\r\n")},
    };
    const auto expected = STLParser::parse(original);
    // Pinning the count first keeps the respelled copies from merely agreeing with a short read of
    // the original.
    ASSERT_EQ(expected.triangles.size(), 140u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(STLParser::parse(byteVectorOf(c.text)), expected);
    }
}

TEST(STLParser, FilesAndCancellation)
{
    try {
        (void)STLParser::parse(std::filesystem::path("/nonexistent/folder/model.stl"));
        FAIL() << "no error";
    } catch (const ParseError& error) {
        // The error carries the file name only, not the folder.
        EXPECT_EQ(error, ParseError::unreadable("model.stl"));
    }
    const auto fromFile = STLParser::parse(test::fixturePath("cube20.stl"));
    EXPECT_EQ(fromFile.triangles.size(), 140u);

    std::stop_source stop;
    // The stop is requested before parsing starts, so even a model of one facet must notice it and
    // throw rather than return its result.
    stop.request_stop();
    EXPECT_THROW(STLParser::parse(binarySTL({unitFacet}), stop.get_token()), Cancelled);
}
