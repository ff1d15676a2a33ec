/*
 * Recognises a few slicer comments by prefix or shape and reads the numbers they carry. Each
 * function works on the text it is given and keeps no state; text that does not fit gives nullopt
 * or false, not an exception. Functions taking `upper` compare with capitals, so the caller has to
 * upper-case the text first. Layer numbers go through std::from_chars and decimals through the
 * DecimalText parsers, with a check for range or finiteness before a decimal is handed on.
 */
#include "GcodeCore/SlicerComments.h"

#include "GcodeCore/DecimalText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace stratavue::SlicerComments {

namespace {
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
inline bool isNameCharacter(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// The first number of a value such as "0.4,0.4" or " 0.4".
std::optional<float> leadingNumber(std::string_view text)
{
    // Opening quotes are skipped as well as blanks, and the number stops at the first character
    // that is neither digit nor point: "0.4,0.6" in quotes gives 0.4.
    const std::size_t begin = text.find_first_not_of(" \t\"");
    if (begin == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t end = text.find_first_not_of("0123456789.", begin);
    return parseFloatText(text.substr(begin, end == std::string_view::npos ? end : end - begin));
}

} // namespace

bool isConfigurationLine(std::string_view text)
{
    if (text.empty() || !isNameStart(text.front())) {
        return false;
    }
    std::size_t at = 1;
    while (at < text.size() && isNameCharacter(text[at])) {
        ++at;
    }
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    // Only blanks may stand between the name and the "=", so "a = 1" passes and "a b = 1" does
    // not.
    return at < text.size() && text[at] == '=';
}

std::optional<long> markedLayerNumber(std::string_view text)
{
    // std::from_chars does not skip leading blanks itself.
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end == text.data()) {
        return std::nullopt;
    }
    // The number has to end at a blank, a line end or the end of the text. "0.20" parses as 0 but
    // stops at the point, so it is refused, while "1  path" stops at a blank and gives 1.
    if (end != text.data() + text.size() && !isBlank(*end) && *end != '\r' && *end != '\n') {
        return std::nullopt;
    }
    return number;
}

std::optional<LayerObjectMarker> layerObjectMarker(std::string_view upper)
{
    constexpr std::string_view prefix = "BEGIN_LAYER_OBJECT";
    if (!upper.starts_with(prefix)) {
        return std::nullopt;
    }
    // The number after "NAME=", up to the next blank.
    const auto valueOf = [&](std::string_view name) -> std::optional<double> {
        // The search starts behind the prefix, so `at - 1` below stays inside the text.
        std::size_t at = prefix.size();
        while ((at = upper.find(name, at)) != std::string_view::npos) {
            // A name counts only at the start of a word: "XZ=1" does not answer for "Z=", and the
            // search goes on behind it.
            if (isBlank(upper[at - 1])) {
                const std::size_t begin = at + name.size();
                const std::size_t end = std::min(upper.find_first_of(" \t", begin), upper.size());
                const auto value = parseDoubleText(upper.substr(begin, end - begin));
                return value && std::isfinite(*value) ? value : std::nullopt;
            }
            at += name.size();
        }
        return std::nullopt;
    };
    const auto z = valueOf("Z=");
    if (!z) {
        return std::nullopt;
    }
    LayerObjectMarker marker{*z, valueOf("Z_THICKNESS=")};
    // A zero, negative or unreadable thickness is dropped, but the marker still stands with its
    // height.
    if (marker.thickness && !(*marker.thickness > 0.0)) {
        marker.thickness.reset();
    }
    return marker;
}

std::optional<float> declaredNozzleDiameter(std::string_view upper)
{
    std::optional<float> diameter;
    for (const std::string_view key : {"NOZZLE_DIAMETER", "EXTRUDER_TRAIN.0.NOZZLE.DIAMETER", "EXTRUDERDIAMETER"}) {
        if (upper.starts_with(key)) {
            std::string_view rest = upper.substr(key.size());
            const std::size_t separator = rest.find_first_not_of(" \t");
            // The key must be followed by a separator, blanks aside, so a longer name that merely
            // begins with the key gives no diameter. "EXTRUDERDIAMETER,0.4" leaves ",0.4", and the
            // text after the comma is read as 0.4.
            if (separator != std::string_view::npos &&
                (rest[separator] == '=' || rest[separator] == ':' || rest[separator] == ',')) {
                diameter = leadingNumber(rest.substr(separator + 1));
            }
            break;
        }
    }
    if (diameter && *diameter >= 0.05f && *diameter <= 3.0f) {
        return diameter;
    }
    return std::nullopt;
}

std::optional<KiriLayerMarker> kiriLayerMarker(std::string_view upper)
{
    constexpr std::string_view prefix = "; --- LAYER ";
    if (!upper.starts_with(prefix)) {
        return std::nullopt;
    }
    const std::string_view rest = upper.substr(prefix.size());
    KiriLayerMarker marker;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), marker.number);
    // "3 (0.2 @ 0.8)" stops at a space and gives 3; "3.5" stops at the point and is refused.
    if (error != std::errc() || end == rest.data() || (end != rest.data() + rest.size() && *end != ' ')) {
        return std::nullopt;
    }
    // "(h @ z)": the height after the "@".
    const std::size_t at = rest.find('@');
    // The ")" is looked for after the "@", so an earlier one cannot make the length below wrap
    // round. Without an "@" the result goes unused.
    const std::size_t close = rest.find(')', at == std::string_view::npos ? 0 : at);
    if (at != std::string_view::npos && close != std::string_view::npos) {
        const std::string_view z = rest.substr(at + 1, close - at - 1);
        const std::size_t first = z.find_first_not_of(' ');
        const std::size_t last = z.find_last_not_of(' ');
        if (first != std::string_view::npos) {
            const auto value = parseDoubleText(z.substr(first, last - first + 1));
            // A missing or unreadable height leaves z empty; the layer number alone still makes a
            // marker.
            if (value && std::isfinite(*value)) {
                marker.z = value;
            }
        }
    }
    return marker;
}

bool endsSlicerBlock(std::string_view upper)
{
    if (upper == "CONFIG_BLOCK_END" || upper == "EXECUTABLE_BLOCK_END") {
        return true;
    }
    // "prusaslicer_config = end", "SuperSlicer_config = end", "qidislicer_config = end".
    const std::size_t equals = upper.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    std::string_view name = upper.substr(0, equals);
    std::string_view value = upper.substr(equals + 1);
    while (!name.empty() && isBlank(name.back())) {
        name.remove_suffix(1);
    }
    while (!value.empty() && isBlank(value.front())) {
        value.remove_prefix(1);
    }
    // Blanks round the "=" are gone by now, but not those at the end of the value, which is why
    // the text must come trimmed. "PRUSASLICER_CONFIG = END" passes; the same name with "BEGIN"
    // does not.
    return name.ends_with("_CONFIG") && value == "END";
}

} // namespace stratavue::SlicerComments
