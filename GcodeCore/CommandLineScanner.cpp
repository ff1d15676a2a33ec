#include "GcodeCore/CommandLineScanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace stratavue {

namespace {

constexpr double largestWordMagnitude = 1'000'000.0;

constexpr std::array<double, 19> powersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                             1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

enum class CharacterClass : std::uint8_t { other, letter, blank, stopper };

// How the word scanner treats each byte: a line feed, ";" (comment) and "*" (checksum) end the scan.
constexpr std::array<CharacterClass, 256> characterClasses = [] {
    std::array<CharacterClass, 256> classes{};
    for (int c = 'A'; c <= 'Z'; ++c) {
        classes[std::size_t(c)] = CharacterClass::letter;
        classes[std::size_t(c - 'A' + 'a')] = CharacterClass::letter;
    }
    classes[' '] = CharacterClass::blank;
    classes['\t'] = CharacterClass::blank;
    classes['\n'] = CharacterClass::stopper;
    classes[';'] = CharacterClass::stopper;
    classes['*'] = CharacterClass::stopper;
    return classes;
}();

inline bool isDigit(unsigned char c) { return unsigned(c - '0') < 10u; }
inline bool isBlank(unsigned char c) { return c == ' ' || c == '\t'; }

constexpr std::array<std::uint64_t, 9> integerPowersOfTen{1, 10, 100, 1'000, 10'000, 100'000, 1'000'000,
                                                        10'000'000, 100'000'000};

// The number of leading decimal digits among eight bytes (first byte lowest).
inline int leadingDigits(std::uint64_t chunk)
{
    constexpr std::uint64_t highBits = 0x8080808080808080ULL;
    const std::uint64_t low = chunk & ~highBits;
    const std::uint64_t atLeastZero = (low + 0x5050505050505050ULL) & highBits;  // byte >= '0'
    const std::uint64_t aboveNine = (low + 0x4646464646464646ULL) & highBits;    // byte > '9'
    const std::uint64_t digits = atLeastZero & ~aboveNine & ~(chunk & highBits);
    const std::uint64_t others = ~digits & highBits;
    return others == 0 ? 8 : std::countr_zero(others) >> 3;
}

// The value of the first `count` (1 … 8) digit bytes of a chunk.
inline std::uint64_t digitsValue(std::uint64_t chunk, int count)
{
    std::uint64_t value = (chunk - 0x3030303030303030ULL) << (8 * (8 - count));
    value = (value * 10) + (value >> 8);
    value = (((value & 0x000000FF000000FFULL) * (100 + (1'000'000ULL << 32))) +
             (((value >> 16) & 0x000000FF000000FFULL) * (1 + (10'000ULL << 32)))) >>
            32;
    return value;
}

// Reads a run of decimal digits, eight at a time where eight bytes can be read; the value
// wraps for runs longer than 19 digits, which callers read again.
inline const unsigned char* readDigits(const unsigned char* p, const unsigned char* safeEnd, std::uint64_t& value)
{
    while (std::endian::native == std::endian::little && p + 8 <= safeEnd) {
        std::uint64_t chunk;
        std::memcpy(&chunk, p, sizeof chunk);
        const int count = leadingDigits(chunk);
        if (count == 0) {
            return p;
        }
        value = value * integerPowersOfTen[std::size_t(count)] + digitsValue(chunk, count);
        p += count;
        if (count < 8) {
            return p;
        }
    }
    while (isDigit(*p)) {
        value = value * 10 + std::uint64_t(*p - '0');
        ++p;
    }
    return p;
}

} // namespace

CommandLineScanner::Line CommandLineScanner::scan(const char* begin, const char* readableEnd, CommandWords& words)
{
    const auto* const safeEnd = reinterpret_cast<const unsigned char*>(readableEnd);
    const auto* p = reinterpret_cast<const unsigned char*>(begin);
    words.clear();
    Line line;

    for (;;) {
        const unsigned char c = *p;
        const CharacterClass kind = characterClasses[c];
        if (kind == CharacterClass::stopper) {
            break;
        }
        if (kind != CharacterClass::letter) {
            ++p; // blanks, and any other character on its own
            continue;
        }
        const char letter = char(c & 0xDF);
        ++p;
        bool negative = false;
        if (*p == '+' || *p == '-') {
            negative = *p == '-';
            ++p;
        }
        const auto* const integerStart = p;
        std::uint64_t integer = 0;
        p = readDigits(p, safeEnd, integer);
        const auto integerDigits = p - integerStart;
        if (integerDigits > 18) {
            // Too long to accumulate at once: only leading zeros can keep it in range.
            integer = 0;
            for (const auto* d = integerStart; d < p && integer <= std::uint64_t(largestWordMagnitude); ++d) {
                integer = integer * 10 + (*d - '0');
            }
        }
        const bool tooLarge = integer > std::uint64_t(largestWordMagnitude);
        double value = double(integer);
        std::ptrdiff_t fractionDigits = 0;
        if (*p == '.') {
            ++p;
            const auto* const fractionStart = p;
            std::uint64_t fraction = 0;
            p = readDigits(p, safeEnd, fraction);
            fractionDigits = p - fractionStart;
            if (fractionDigits > 18) {
                // Digits beyond the eighteenth weigh nothing a double can hold.
                fraction = 0;
                for (const auto* d = fractionStart; d < fractionStart + 18; ++d) {
                    fraction = fraction * 10 + (*d - '0');
                }
            }
            if (fractionDigits > 0) {
                value += double(fraction) / powersOfTen[std::size_t(std::min<std::ptrdiff_t>(fractionDigits, 18))];
            }
        }
        const auto digits = integerDigits + fractionDigits;
        const CharacterClass after = characterClasses[*p];
        const bool endsWell = after == CharacterClass::blank || after == CharacterClass::letter ||
                              after == CharacterClass::stopper || (*p == '\r' && p[1] == '\n');
        if (!endsWell) {
            // A malformed number: drop the rest of this word.
            line.hasInvalidWord = true;
            while (!isBlank(*p) && *p != ';' && *p != '\n') {
                ++p;
            }
            continue;
        }
        if (negative) {
            value = -value;
        }
        if (digits == 0 || tooLarge || !(std::abs(value) <= largestWordMagnitude)) {
            line.hasInvalidWord = true;
            continue;
        }
        if (line.command == 0) {
            if (letter == 'N') {
                continue;
            }
            if (letter == 'G' || letter == 'M' || letter == 'T') {
                line.command = letter;
                line.commandValue = value;
                continue;
            }
        }
        words.set(letter, value);
    }
    line.end = reinterpret_cast<const char*>(p);
    return line;
}

} // namespace stratavue
