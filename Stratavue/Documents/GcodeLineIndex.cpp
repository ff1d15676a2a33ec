#include "Stratavue/Documents/GcodeLineIndex.h"

#include <algorithm>
#include <cstring>

namespace stratavue {

namespace {

constexpr char replacementCharacter[] = "\xEF\xBF\xBD";

// The bytes a lead byte calls for, and the range its first continuation byte must fall in
// (which rules out overlong forms, surrogates and code points above U+10FFFF); 0 for a byte
// that cannot start a sequence.
struct Lead {
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

Lead leadOf(unsigned char byte)
{
    if (byte >= 0xC2 && byte <= 0xDF)
        return {2};
    if (byte == 0xE0)
        return {3, 0xA0, 0xBF};
    if (byte == 0xED)
        return {3, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF)
        return {3};
    if (byte == 0xF0)
        return {4, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3)
        return {4};
    if (byte == 0xF4)
        return {4, 0x80, 0x8F};
    return {0};
}

// UTF-8 with each maximal ill-formed subpart (an invalid byte, or a sequence cut short) replaced
// by one U+FFFD.
std::string repairedText(const unsigned char* bytes, std::size_t size)
{
    std::string text;
    text.reserve(size);
    std::size_t at = 0;
    while (at < size) {
        // G-code is nearly all ASCII: copy runs of it whole.
        std::size_t run = at;
        while (run < size && bytes[run] < 0x80)
            ++run;
        text.append(reinterpret_cast<const char*>(bytes + at), run - at);
        at = run;
        if (at == size)
            break;
        const unsigned char byte = bytes[at];
        const Lead lead = leadOf(byte);
        if (lead.length == 0) {
            text += replacementCharacter;
            ++at;
            continue;
        }
        std::size_t taken = 1;
        while (taken < std::size_t(lead.length) && at + taken < size) {
            const unsigned char next = bytes[at + taken];
            const bool fits = taken == 1 ? (next >= lead.low && next <= lead.high) : (next >= 0x80 && next <= 0xBF);
            if (!fits)
                break;
            ++taken;
        }
        if (taken == std::size_t(lead.length))
            text.append(reinterpret_cast<const char*>(bytes + at), taken);
        else
            text += replacementCharacter;
        at += taken;
    }
    return text;
}

} // namespace

GcodeLineIndex GcodeLineIndex::of(std::span<const std::byte> text)
{
    GcodeLineIndex index;
    const auto* const begin = reinterpret_cast<const char*>(text.data());
    const auto* const end = begin + text.size();
    const auto* at = begin;
    std::int64_t breaks = 0;
    while (at < end) {
        const auto* feed = static_cast<const char*>(std::memchr(at, '\n', std::size_t(end - at)));
        if (feed == nullptr)
            break;
        at = feed + 1;
        if (++breaks % linesPerCheckpoint == 0)
            index.checkpoints.push_back(std::int64_t(at - begin));
    }
    return index;
}

GcodeLineIndex::Start GcodeLineIndex::start(std::int64_t line) const
{
    if (line <= linesPerCheckpoint)
        return {0, 1};
    const auto k = std::min<std::int64_t>(std::int64_t(checkpoints.size()) - 1, (line - 1) / linesPerCheckpoint);
    return {checkpoints[std::size_t(k)], k * linesPerCheckpoint + 1};
}

std::string GcodeLineIndex::lineText(std::span<const std::byte> lineBytes)
{
    std::size_t size = lineBytes.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(lineBytes.data());
    if (size > 0 && bytes[size - 1] == '\n')
        --size;
    if (size > 0 && bytes[size - 1] == '\r')
        --size;
    return repairedText(bytes, std::min(size, maximumLineBytes));
}

} // namespace stratavue
