/*
 * Turns a whole piece of text into a float, double or 64-bit integer, or into nothing when a
 * character is left over. Floating text first loses its sign and any "0x", neither of which
 * std::from_chars takes in full, then goes through a magnitude parse, and the sign is put back
 * last. Integers go to std::from_chars directly and give nothing on overflow, where floating text
 * gives infinity.
 */
#include "GcodeCore/DecimalText.h"

#include <charconv>
#include <limits>
#include <type_traits>

namespace stratavue {

namespace {

// Reads an unsigned magnitude (no sign) in the given format; out-of-range values become
// infinity (overflow) or zero (underflow).
template <typename T>
std::optional<T> parseMagnitude(std::string_view text, std::chars_format format)
{
    T value{};
    const char* end = text.data() + text.size();
    const auto [pointer, error] = std::from_chars(text.data(), end, value, format);
    if (pointer != end) {
        return std::nullopt;
    }
    if (error == std::errc{}) {
        return value;
    }
    if (error != std::errc::result_out_of_range) {
        return std::nullopt;
    }
    // from_chars does not say whether the value was too large or too small, so the next wider type
    // reads the text again and the result is narrowed: for float, "1e39" exceeds the maximum and
    // gives infinity, "1e-50" gives 0.
    if constexpr (!std::is_same_v<T, long double>) {
        using Wider = std::conditional_t<std::is_same_v<T, float>, double, long double>;
        if (const auto wide = parseMagnitude<Wider>(text, format)) {
            // Subnormal results come back as out of range too; they still convert.
            return *wide > Wider(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::infinity() : T(*wide);
        }
        return std::nullopt;
    } else {
        // No wider type is left here, so the exponent's sign decides: "1e-5000" gives 0, "1e5000"
        // infinity.
        const auto exponentAt = text.find_first_of(format == std::chars_format::hex ? "pP" : "eE");
        const bool negativeExponent =
            exponentAt != std::string_view::npos && exponentAt + 1 < text.size() && text[exponentAt + 1] == '-';
        return negativeExponent ? T{0} : std::numeric_limits<T>::infinity();
    }
}

template <typename T>
std::optional<T> parseFloating(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars accepts a minus itself, so without this test "+-5" would pass as a number.
    if (text.empty() || text.front() == '+' || text.front() == '-') {
        return std::nullopt;
    }
    auto format = std::chars_format::general;
    // More than two characters are required, so front() below has one to read; a bare "0x" stays
    // in the general format and fails at the "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        format = std::chars_format::hex;
        if (text.front() == '+' || text.front() == '-') {
            return std::nullopt;
        }
    }
    const auto value = parseMagnitude<T>(text, format);
    if (!value) {
        return std::nullopt;
    }
    return negative ? -*value : *value;
}

} // namespace

std::optional<float> parseFloatText(std::string_view text) { return parseFloating<float>(text); }

std::optional<double> parseDoubleText(std::string_view text) { return parseFloating<double>(text); }

std::optional<std::int64_t> parseIntegerText(std::string_view text)
{
    // from_chars refuses a leading plus, so it is dropped here, and "+-5" is refused before it
    // could be read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [pointer, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || pointer != end) {
        return std::nullopt;
    }
    return value;
}

} // namespace stratavue
