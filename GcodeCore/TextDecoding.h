#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace stratavue {

// How far the bytes at the start of a span form UTF-8: `taken` bytes (at least 1 when the span is
// not empty) and whether they are one whole well-formed sequence. When not, `taken` is the
// maximal ill-formed prefix: the lead byte and the continuation bytes that could still follow it
// (overlong forms, surrogates and code points above U+10FFFF are ruled out at the first one).
struct UTF8Prefix {
    std::size_t taken = 0;
    bool complete = false;
};
UTF8Prefix utf8Prefix(std::span<const unsigned char> bytes);
// Length of the well-formed UTF-8 sequence at the start of the bytes, or 0 when there is none.
std::size_t utf8SequenceLength(std::span<const unsigned char> bytes);
bool isValidUTF8(std::span<const unsigned char> bytes);
// The bytes as UTF-8 with every byte that does not begin a well-formed sequence replaced by
// one U+FFFD (a cut sequence gives one U+FFFD per byte).
std::string repairedUTF8(std::string_view bytes);
// The same into a reused buffer, which is cleared first.
void repairUTF8(std::string_view bytes, std::string& out);

// ASCII case folding: only the letters A to Z and a to z change; every other byte, those of
// UTF-8 sequences included, stays as it is.
constexpr char asciiLowercase(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
constexpr char asciiUppercase(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
std::string asciiLowercased(std::string_view text);
std::string asciiUppercased(std::string_view text);
// Whether the needle occurs in the text when ASCII case is ignored.
bool containsIgnoringAsciiCase(std::string_view text, std::string_view needle);

// ASCII white space: space, tab, line feed, carriage return, vertical tab, form feed.
constexpr bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
// The text without leading and trailing ASCII white space.
std::string_view trimmedAscii(std::string_view text);

} // namespace stratavue
