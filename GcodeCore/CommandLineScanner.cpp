#include "GcodeCore/CommandLineScanner.h"

#include "GcodeCore/LineEnds.h"

#include "GcodeCore/TextDecoding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

namespace stratavue {

namespace {

constexpr double largestWordMagnitude = 1'000'000.0;
constexpr std::uint64_t largestIntegerPart = 1'000'000;

constexpr std::array<double, 19> powersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                             1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

enum class CharacterClass : std::uint8_t { other, letter, blank, stopper, commentOpening };

// How the word scanner treats each byte: a line end (LF or CR), ";" (comment) and "*" (checksum) end
// the scan; "(" opens a comment that a ")" closes.
constexpr std::array<CharacterClass, 256> characterClasses = [] {
    std::array<CharacterClass, 256> classes{};
    for (int c = 'A'; c <= 'Z'; ++c) {
        classes[std::size_t(c)] = CharacterClass::letter;
        classes[std::size_t(c - 'A' + 'a')] = CharacterClass::letter;
    }
    classes[' '] = CharacterClass::blank;
    classes['\t'] = CharacterClass::blank;
    classes['\n'] = CharacterClass::stopper;
    classes['\r'] = CharacterClass::stopper;
    classes['('] = CharacterClass::commentOpening;
    classes[';'] = CharacterClass::stopper;
    classes['*'] = CharacterClass::stopper;
    return classes;
}();

inline bool isBlank(unsigned char c) { return c == ' ' || c == '\t'; }

// Just past the ")" that closes the comment opened at `p`, nested ones included, or at the line's
// end when none does: printer profiles nest them, as in "(<setting> Space_(mm): 2.0 </setting>)".
inline const unsigned char* pastParenthesisedComment(const unsigned char* p)
{
    int depth = 0;
    for (;; ++p) {
        if (isLineEnd(*p)) {
            return p;
        }
        if (*p == '(') {
            ++depth;
        } else if (*p == ')' && --depth == 0) {
            return p + 1;
        }
    }
}

inline void markInvalid(CommandLineScanner::Line& line, char letter)
{
    line.hasInvalidWord = true;
    if (line.command == 0 && (letter == 'G' || letter == 'M' || letter == 'T'))
        line.invalidCommand = true;
    else
        line.invalidLetters |= CommandLineScanner::letterBit(letter);
}

// Reads a run of decimal digits one byte at a time: G-code numbers are a few digits long, where a
// plain loop costs fewer instructions than wide loads. The value wraps for runs longer than
// 19 digits, which callers read again.
inline const unsigned char* readDigits(const unsigned char* p, std::uint64_t& value)
{
    // Two digits per step; the line feed that ends every line keeps the second read in bounds.
    for (;;) {
        const unsigned first = unsigned(p[0]) - '0';
        if (first >= 10u) {
            return p;
        }
        const unsigned second = unsigned(p[1]) - '0';
        if (second >= 10u) {
            value = value * 10 + first;
            return p + 1;
        }
        value = value * 100 + (first * 10 + second);
        p += 2;
    }
}

} // namespace

bool CommandLineScanner::endsPrint(const char* begin)
{
    const char* first = begin;
    while (isBlank(static_cast<unsigned char>(*first))) {
        ++first;
    }
    if (*first == ';' || *first == '(') {
        return true;
    }
    if (startsExtendedCommand(first)) {
        // An end macro, whatever the printer calls it: END_PRINT, PRINT_END, end_print.
        const char* afterName = first;
        while (!isBlank(static_cast<unsigned char>(*afterName)) && !isLineEnd(static_cast<unsigned char>(*afterName)) &&
               *afterName != ';') {
            ++afterName;
        }
        return containsIgnoringAsciiCase(std::string_view(first, std::size_t(afterName - first)), "END");
    }
    CommandWords words;
    const Line line = scan(first, words);
    const long number = line.commandNumber();
    // Motors off and program end.
    return line.command == 'M' && (number == 2 || number == 18 || number == 30 || number == 84);
}

const char* CommandLineScanner::lineEnd(const char* from)
{
    const auto* p = reinterpret_cast<const unsigned char*>(from);
    while (!isLineEnd(*p)) {
        ++p;
    }
    return reinterpret_cast<const char*>(p);
}

CommandLineScanner::Line CommandLineScanner::scan(const char* begin, CommandWords& words)
{
    const auto* p = reinterpret_cast<const unsigned char*>(begin);
    words.clear();
    Line line;
    // Most lines of a print are moves: their "G0 " or "G1 " is read at once, as the loop below
    // would read it (each byte tested only once the one before it matched, so never past the line end).
    if (p[0] == 'G' && (p[1] == '0' || p[1] == '1') && p[2] == ' ') {
        line.command = 'G';
        line.commandValue = double(p[1] - '0');
        p += 3;
    }

    for (;;) {
        const unsigned char c = *p;
        const CharacterClass kind = characterClasses[c];
        // A word's letter first: the usual single space after a word is passed over with it.
        if (kind != CharacterClass::letter) [[unlikely]] {
            if (kind == CharacterClass::stopper) {
                break;
            }
            if (kind == CharacterClass::commentOpening) {
                p = pastParenthesisedComment(p);
                continue;
            }
            ++p; // blanks, and any other character on its own
            continue;
        }
        const char letter = char(c & 0xDF);
        ++p;
        const auto* const afterLetter = p;
        bool negative = false;
        if (*p <= '-' && (*p == '+' || *p == '-')) { // digits and "." lie above "-": one test for most words
            negative = *p == '-';
            ++p;
        }
        const auto* const integerStart = p;
        std::uint64_t integer = 0;
        p = readDigits(p, integer);
        const auto integerDigits = p - integerStart;
        if (integerDigits > 18) {
            // Too long to accumulate at once: only leading zeros can keep it in range.
            integer = 0;
            for (const auto* d = integerStart; d < p && integer <= largestIntegerPart; ++d) {
                integer = integer * 10 + (*d - '0');
            }
        }
        // Both parts are below 10^18 here (longer runs were read again), so converting them as signed
        // integers, one instruction, is exact.
        double value = double(std::int64_t(integer));
        std::ptrdiff_t fractionDigits = 0;
        if (*p == '.') {
            ++p;
            const auto* const fractionStart = p;
            std::uint64_t fraction = 0;
            p = readDigits(p, fraction);
            fractionDigits = p - fractionStart;
            std::ptrdiff_t weighedDigits = fractionDigits;
            if (fractionDigits > 18) {
                // Digits beyond the eighteenth weigh nothing a double can hold.
                weighedDigits = 18;
                fraction = 0;
                for (const auto* d = fractionStart; d < fractionStart + 18; ++d) {
                    fraction = fraction * 10 + (*d - '0');
                }
            }
            // Without fraction digits this adds 0 / 1, which leaves the value as it is.
            value += double(std::int64_t(fraction)) / powersOfTen[std::size_t(weighedDigits)];
        }
        const auto digits = integerDigits + fractionDigits;
        const bool endsWell = characterClasses[*p] != CharacterClass::other;
        if (!endsWell) {
            // A malformed number: drop the rest of this word.
            markInvalid(line, letter);
            while (!isBlank(*p) && *p != ';' && *p != '(' && !isLineEnd(*p)) {
                ++p;
            }
            continue;
        }
        // Below the limit the integer part alone decides; the fraction matters only at the limit.
        const bool outOfRange =
            integer >= largestIntegerPart && (integer > largestIntegerPart || !(value <= largestWordMagnitude));
        // A word without digits has an integer part of 0, never out of range.
        if (digits == 0 || outOfRange) [[unlikely]] {
            if (digits == 0 && p == afterLetter && letter >= 'X' && letter <= 'Z') {
                line.bareAxes = std::uint8_t(line.bareAxes | (1u << unsigned(letter - 'X')));
            } else {
                markInvalid(line, letter);
            }
            continue;
        }
        if (negative) {
            value = -value;
        }
        // G, M, T and N have no word slot: the first G, M or T is the command, N and later ones go unread.
        const int slot = CommandWords::slotOf(letter);
        if (slot >= 0) {
            words.set(CommandWords::Slot(slot), value);
        } else if (line.command == 0 && (letter == 'G' || letter == 'M' || letter == 'T')) {
            line.command = letter;
            line.commandValue = value;
        }
        if (*p == ' ') {
            ++p; // the usual single space before the next word
        }
    }
    line.end = reinterpret_cast<const char*>(p);
    return line;
}

} // namespace stratavue
