/*
 * Turns the bytes of an STL model into a list of triangles, choosing the binary or text reader by
 * comparing the data's length with the triangle count stored in it. A path is mapped into memory
 * first and then takes the same route as bytes already in memory. The binary reader walks
 * fixed-size records, while the text reader pulls trimmed lines from a scanner and groups the
 * vertices it recognises in threes. Both drop and count degenerate triangles, then end in one
 * shared step that refuses an empty model and attaches the warning. No state outlives a call.
 */
#include "GcodeCore/STLParser.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/DecimalText.h"
#include "GcodeCore/HugePages.h"
#include "GcodeCore/MappedFile.h"
#include "GcodeCore/ParseError.h"
#include "GcodeCore/TextDecoding.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace stratavue {

namespace {

// The triangle count takes the last four of these bytes, at offset 80, so the first record starts
// right behind it.
constexpr std::size_t binaryHeaderSize = 84;
// Twelve bytes of normal, three vertices of twelve bytes each, and two trailing bytes: 12 + 36 + 2
// = 50.
constexpr std::size_t binaryRecordSize = 50;
constexpr std::uint32_t cancellationInterval = 65'536;

// Reads a little-endian number at any address. Records are 50 bytes long, so their fields are
// often not 4-byte aligned (the second record's first vertex is at 84 + 50 + 12 = 146); copying
// the bytes avoids a misaligned load.
std::uint32_t readUInt32(const std::byte* at)
{
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
        value = __builtin_bswap32(value);
    }
    return value;
}

// A NaN coordinate becomes 0 and its triangle stays in the running; infinities pass through
// unchanged. The text reader differs: it ignores a vertex line holding either.
float readFloat(const std::byte* at)
{
    const float value = std::bit_cast<float>(readUInt32(at));
    return std::isnan(value) ? 0.0f : value;
}

glm::vec3 readVertex(const std::byte* at) { return {readFloat(at), readFloat(at + 4), readFloat(at + 8)}; }

STLParser::Result finish(std::vector<Triangle> triangles, std::int64_t degenerate)
{
    // Degenerate triangles are already left out here, so a model made only of them fails like one
    // with no triangles at all.
    if (triangles.empty()) {
        throw ParseError::malformedSTL("noTriangles");
    }
    STLParser::Result result{std::move(triangles), {}};
    if (degenerate > 0) {
        result.warnings.push_back(ParseWarning::degenerateTriangles(degenerate));
    }
    return result;
}

// Splits text into lines and trims the Unicode white space of each, in either decoding.
class LineScanner {
public:
    LineScanner(std::span<const unsigned char> bytes, bool utf8)
        : at_(bytes.data()), end_(bytes.data() + bytes.size()), utf8_(utf8)
    {}

    // The next line (possibly empty before trimming); false at the end of the text.
    bool next(std::string_view& line)
    {
        // Text that ends in a line break yields no extra empty line after it.
        if (at_ >= end_) {
            return false;
        }
        const unsigned char* start = at_;
        while (at_ < end_) {
            const std::size_t breakLength = lineBreakAt(at_);
            if (breakLength > 0) {
                const unsigned char* lineEnd = at_;
                at_ += breakLength;
                line = trim(start, lineEnd);
                return true;
            }
            ++at_;
        }
        // The last line may lack a break; at_ has reached end_, so the following call returns
        // false.
        line = trim(start, end_);
        return true;
    }

private:
    // Length of the line break at `p` (CR LF counts as one), or 0.
    std::size_t lineBreakAt(const unsigned char* p) const
    {
        switch (*p) {
        case '\n':
        case '\v':
        case '\f':
            return 1;
        case '\r':
            return (p + 1 < end_ && p[1] == '\n') ? 2 : 1;
        default:
            break;
        }
        // In Latin-1 the byte 0x85 is a line break by itself. In UTF-8 it can be the tail of
        // another character, such as U+2005 (E2 80 85), so there it counts only after 0xC2.
        if (!utf8_) {
            return *p == 0x85 ? 1 : 0;
        }
        if (*p == 0xC2 && p + 1 < end_ && p[1] == 0x85) {
            return 2;
        }
        // U+2028 and U+2029, the line and paragraph separators.
        if (*p == 0xE2 && p + 2 < end_ && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) {
            return 3;
        }
        return 0;
    }

    // Length of a white-space character starting at `p` (not a line break), or 0.
    std::size_t spaceAt(const unsigned char* p, const unsigned char* end) const
    {
        if (*p == ' ' || *p == '\t') {
            return 1;
        }
        if (!utf8_) {
            return *p == 0xA0 ? 1 : 0;
        }
        const std::size_t left = std::size_t(end - p);
        if (*p == 0xC2 && left >= 2 && p[1] == 0xA0) {
            return 2; // U+00A0
        }
        if (left >= 3) {
            if (p[0] == 0xE1 && p[1] == 0x9A && p[2] == 0x80) {
                return 3; // U+1680
            }
            if (p[0] == 0xE2 && p[1] == 0x80 && ((p[2] >= 0x80 && p[2] <= 0x8A) || p[2] == 0xAF)) {
                return 3; // U+2000 … U+200A, U+202F
            }
            if (p[0] == 0xE2 && p[1] == 0x81 && p[2] == 0x9F) {
                return 3; // U+205F
            }
            if (p[0] == 0xE3 && p[1] == 0x80 && p[2] == 0x80) {
                return 3; // U+3000
            }
        }
        return 0;
    }

    // Looks backwards for a white-space character by trying the last one, two and three bytes. The
    // match must fill the candidate exactly, so a UTF-8 tail byte such as 0xA0 is not taken for a
    // space without its lead byte. Sets length only when it returns true.
    bool endsWithSpace(const unsigned char* begin, const unsigned char* end, std::size_t& length) const
    {
        for (const std::size_t candidate : {std::size_t(1), std::size_t(2), std::size_t(3)}) {
            if (std::size_t(end - begin) >= candidate && spaceAt(end - candidate, end) == candidate) {
                length = candidate;
                return true;
            }
        }
        return false;
    }

    // The result points into the scanned bytes and is valid only as long as they are. A line of
    // nothing but white space gives an empty view.
    std::string_view trim(const unsigned char* begin, const unsigned char* end) const
    {
        while (begin < end) {
            const std::size_t length = spaceAt(begin, end);
            if (length == 0) {
                break;
            }
            begin += length;
        }
        std::size_t length = 0;
        while (begin < end && endsWithSpace(begin, end, length)) {
            end -= length;
        }
        return {reinterpret_cast<const char*>(begin), std::size_t(end - begin)};
    }

    const unsigned char* at_;
    const unsigned char* end_;
    bool utf8_;
};

// ASCII STL separates the words of a line by any run of white space (writers use tabs and
// aligned columns; a stray carriage return may end a line).
bool isWordSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The vertex of a trimmed "vertex x y z" line, or none when the line is not one.
std::optional<glm::vec3> vertexOfLine(std::string_view line)
{
    if (!line.starts_with("vertex") && !line.starts_with("VERTEX")) {
        return std::nullopt;
    }
    std::array<std::string_view, 3> numbers;
    // Counts the keyword too, so words 1 to 3 are the coordinates. Further words are counted but
    // ignored: "vertex 1 2 3 4" gives (1, 2, 3).
    std::size_t pieces = 0;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isWordSeparator(line[at])) {
            ++at;
        }
        if (at >= line.size()) {
            break;
        }
        const std::size_t start = at;
        while (at < line.size() && !isWordSeparator(line[at])) {
            ++at;
        }
        if (pieces >= 1 && pieces <= 3) {
            numbers[pieces - 1] = line.substr(start, at - start);
        }
        ++pieces;
    }
    if (pieces < 4) {
        return std::nullopt;
    }
    glm::vec3 vertex;
    for (int axis = 0; axis < 3; ++axis) {
        const auto value = parseFloatText(numbers[std::size_t(axis)]);
        if (!value || !std::isfinite(*value)) {
            return std::nullopt;
        }
        vertex[axis] = *value;
    }
    return vertex;
}

} // namespace

bool STLParser::isBinary(std::span<const std::byte> contents)
{
    if (contents.size() < binaryHeaderSize) {
        return false;
    }
    // Widened to 64 bits because 50 times a large 32-bit count would overflow. A count of 2
    // requires exactly 84 + 100 = 184 bytes.
    const std::uint64_t count = readUInt32(contents.data() + 80);
    return binaryHeaderSize + binaryRecordSize * count == contents.size();
}

STLParser::Result STLParser::parse(std::span<const std::byte> contents, std::stop_token stop)
{
    if (contents.empty()) {
        throw ParseError::emptyFile();
    }
    // The choice rests on length alone, so a binary file whose header begins with "solid" is still
    // read as binary.
    return isBinary(contents) ? parseBinary(contents, std::move(stop)) : parseASCII(contents, std::move(stop));
}

STLParser::Result STLParser::parse(const std::filesystem::path& file, std::stop_token stop)
{
    std::error_code error;
    // The mapping must stay open until parsing returns, since the readers work directly on its
    // bytes; the result holds its own triangles.
    const auto mapped = MappedFile::open(file, error);
    if (!mapped) {
        throw ParseError::unreadable(file.filename().string());
    }
    return parse(mapped->bytes(), std::move(stop));
}

STLParser::Result STLParser::parseBinary(std::span<const std::byte> contents, std::stop_token stop)
{
    // Every later read relies on this check: it ties the count to the data's length, which keeps
    // all records inside the data and the reservation below in proportion to it.
    if (!isBinary(contents)) {
        throw ParseError::malformedSTL("noTriangles");
    }
    const std::uint32_t count = readUInt32(contents.data() + 80);
    std::vector<Triangle> triangles;
    triangles.reserve(count);
    // Comes after the reservation, when the block has its final address; at most count triangles
    // are added, so the vector never moves.
    adviseHugePages(triangles.data(), std::size_t(count) * sizeof(Triangle));
    std::int64_t degenerate = 0;
    const std::byte* record = contents.data() + binaryHeaderSize;
    for (std::uint32_t i = 0; i < count; ++i, record += binaryRecordSize) {
        // True for record 0 as well, so a stop requested beforehand ends the work before any
        // record is read.
        if (i % cancellationInterval == 0 && stop.stop_requested()) {
            throw Cancelled();
        }
        // Starts at offset 12 because the stored normal is not used.
        const Triangle triangle{readVertex(record + 12), readVertex(record + 24), readVertex(record + 36)};
        if (triangle.isDegenerate()) {
            ++degenerate;
        } else {
            triangles.push_back(triangle);
        }
    }
    return finish(std::move(triangles), degenerate);
}

STLParser::Result STLParser::parseASCII(std::span<const std::byte> contents, std::stop_token stop)
{
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(contents.data()),
                                               contents.size());
    // Text that is not UTF-8 is read as ISO Latin-1, which accepts every byte.
    LineScanner lines(bytes, isValidUTF8(bytes));
    std::vector<Triangle> triangles;
    std::int64_t degenerate = 0;
    std::array<glm::vec3, 3> pending;
    // Vertices are grouped purely by their order; facet and loop lines play no part. One or two
    // left over at the end of the text make no triangle.
    int pendingCount = 0;
    std::string_view line;
    std::uint32_t lineCount = 0;
    while (lines.next(line)) {
        if (++lineCount % cancellationInterval == 0 && stop.stop_requested()) {
            throw Cancelled();
        }
        const auto vertex = vertexOfLine(line);
        if (!vertex) {
            continue;
        }
        pending[std::size_t(pendingCount++)] = *vertex;
        if (pendingCount == 3) {
            pendingCount = 0;
            const Triangle triangle{pending[0], pending[1], pending[2]};
            if (triangle.isDegenerate()) {
                ++degenerate;
            } else {
                triangles.push_back(triangle);
            }
        }
    }
    return finish(std::move(triangles), degenerate);
}

} // namespace stratavue
