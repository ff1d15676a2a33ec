/*
 * Checks and repairs UTF-8, and folds, searches and trims text by ASCII rules. For UTF-8, a lead
 * byte gives a length and a range for the second byte, utf8Prefix walks the sequence by them, and
 * utf8SequenceLength reduces the outcome to a length or 0, by which both the validity check and
 * the repair advance. The ASCII functions work byte by byte and keep no state.
 */
#include "GcodeCore/TextDecoding.h"

#include <algorithm>

namespace stratavue {

namespace {

constexpr char replacementCharacter[] = "\xEF\xBF\xBD";

// The bytes a lead byte calls for, and the range its first continuation byte must fall in
// (which rules out overlong forms, surrogates and code points above U+10FFFF); 0 for a byte
// that cannot start a sequence.
struct Lead {
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

constexpr Lead leadOf(unsigned char byte)
{
    if (byte < 0x80) {
        return {1};
    }
    // C0 and C1 are left out: they could only begin overlong forms of ASCII, so they fall through
    // to length 0.
    if (byte >= 0xC2 && byte <= 0xDF) {
        return {2};
    }
    // A second byte below A0 would encode a value under U+0800, which fits in two bytes.
    if (byte == 0xE0) {
        return {3, 0xA0, 0xBF};
    }
    // ED A0 80 would be U+D800, the first surrogate, so the second byte stops at 9F.
    if (byte == 0xED) {
        return {3, 0x80, 0x9F};
    }
    if (byte >= 0xE1 && byte <= 0xEF) {
        return {3};
    }
    if (byte == 0xF0) {
        return {4, 0x90, 0xBF};
    }
    if (byte >= 0xF1 && byte <= 0xF3) {
        return {4};
    }
    // F4 90 80 80 would be U+110000, one past the last code point.
    if (byte == 0xF4) {
        return {4, 0x80, 0x8F};
    }
    return {0};
}

} // namespace

UTF8Prefix utf8Prefix(std::span<const unsigned char> bytes)
{
    if (bytes.empty()) {
        return {};
    }
    const Lead lead = leadOf(bytes[0]);
    if (lead.length == 0) {
        return {1, false};
    }
    std::size_t taken = 1;
    while (taken < lead.length && taken < bytes.size()) {
        const unsigned char next = bytes[taken];
        // Only the second byte has a narrowed range. For E2 82 41 the loop stops at 41, giving
        // taken 2 and complete false; the 41 is not counted, since it may start a sequence itself.
        const bool fits = taken == 1 ? (next >= lead.low && next <= lead.high) : (next >= 0x80 && next <= 0xBF);
        if (!fits) {
            break;
        }
        ++taken;
    }
    return {taken, taken == lead.length};
}

std::size_t utf8SequenceLength(std::span<const unsigned char> bytes)
{
    const UTF8Prefix prefix = utf8Prefix(bytes);
    return prefix.complete ? prefix.taken : 0;
}

bool isValidUTF8(std::span<const unsigned char> bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes[at] < 0x80) {
            ++at;
            continue;
        }
        const std::size_t length = utf8SequenceLength(bytes.subspan(at));
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

// The text must not view the buffer itself, which is cleared before the text is read.
void repairUTF8(std::string_view text, std::string& out)
{
    out.clear();
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Text read here is nearly all ASCII: copy runs of it whole.
        std::size_t run = at;
        while (run < bytes.size() && bytes[run] < 0x80) {
            ++run;
        }
        out.append(text.substr(at, run - at));
        at = run;
        if (at == bytes.size()) {
            break;
        }
        const std::size_t length = utf8SequenceLength(bytes.subspan(at));
        if (length == 0) {
            out += replacementCharacter;
            // Steps one byte, not the whole ill-formed prefix: E2 82 41 becomes two replacement
            // characters and then "A", because 82 cannot start a sequence either.
            ++at;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
}

std::string repairedUTF8(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    repairUTF8(text, result);
    return result;
}

std::string asciiLowercased(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        c = asciiLowercase(c);
    }
    return result;
}

std::string asciiUppercased(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        c = asciiUppercase(c);
    }
    return result;
}

bool containsIgnoringAsciiCase(std::string_view text, std::string_view needle)
{
    if (needle.size() > text.size()) {
        return false;
    }
    // Answered before needle.front() below, which needs at least one byte.
    if (needle.empty()) {
        return true;
    }
    // The reader asks this of every comment line: most places differ at their first byte, and
    // only where it matches is the rest compared.
    const char first = asciiLowercase(needle.front());
    const std::string_view rest = needle.substr(1);
    const auto sameLetter = [](char a, char b) { return asciiLowercase(a) == asciiLowercase(b); };
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        if (asciiLowercase(text[i]) == first &&
            std::equal(rest.begin(), rest.end(), text.begin() + std::ptrdiff_t(i) + 1, sameLetter)) {
            return true;
        }
    }
    return false;
}

std::string_view trimmedAscii(std::string_view text)
{
    while (!text.empty() && isAsciiSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isAsciiSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace stratavue
