#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace stratavue {

// Length of the well-formed UTF-8 sequence at the start of the bytes, or 0 when there is none.
std::size_t utf8SequenceLength(std::span<const unsigned char> bytes);
bool isValidUTF8(std::span<const unsigned char> bytes);
// The bytes as UTF-8 with every ill-formed sequence replaced by U+FFFD.
std::string repairedUTF8(std::string_view bytes);

// ASCII white space: space, tab, line feed, carriage return, vertical tab, form feed.
constexpr bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
// The text without leading and trailing ASCII white space.
std::string_view trimmedAscii(std::string_view text);

} // namespace stratavue
