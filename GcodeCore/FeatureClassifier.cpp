/*
 * Sorts a slicer's feature text into one segment kind by searching an upper-cased copy for marker
 * words, and answers two narrower questions about walls and fills on top of that. The searches in
 * classify run in a fixed order and the first hit decides, so a text with several markers gets the
 * kind tested earliest. isOverhangWall and isSolidFill both go through classify, so a change to
 * its order or words changes their answers too.
 */
#include "GcodeCore/FeatureClassifier.h"

#include "GcodeCore/TextDecoding.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>

namespace stratavue {

namespace {

bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles)
{
    for (const auto needle : needles) {
        if (text.find(needle) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

SegmentKind FeatureClassifier::classify(std::string_view featureText)
{
    // Feature names are short; an upper-cased copy on the stack keeps this allocation-free.
    std::array<char, 128> buffer{};
    const std::size_t length = std::min(featureText.size(), buffer.size());
    for (std::size_t i = 0; i < length; ++i) {
        buffer[i] = asciiUppercase(featureText[i]);
    }
    std::string longText;
    std::string_view upper(buffer.data(), length);
    // A text over 128 characters was cut short in the buffer, so it is upper-cased again on the
    // heap and a marker near its end still counts.
    if (featureText.size() > buffer.size()) {
        longText = asciiUppercased(featureText);
        upper = longText;
    }

    if (containsAny(upper, {"SUPPORT"})) {
        return SegmentKind::support;
    }
    if (containsAny(upper, {"PRIME", "WIPE", "PURGE"})) {
        return SegmentKind::primeTower;
    }
    if (containsAny(upper, {"SKIRT", "BRIM"})) {
        return SegmentKind::skirt;
    }
    // Tested before the fills: "Bridge infill" holds both BRIDGE and FILL and becomes a bridge,
    // which also makes isSolidFill false for it.
    if (containsAny(upper, {"BRIDGE"})) {
        return SegmentKind::bridge;
    }
    if (containsAny(upper, {"WALL", "PERIMETER", "SHELL"})) {
        // A wall with none of these words, such as a plain "Perimeter", counts as inner.
        return containsAny(upper, {"OUTER", "EXTERNAL", "OVERHANG"}) ? SegmentKind::perimeterOuter
                                                                     : SegmentKind::perimeterInner;
    }
    if (containsAny(upper, {"INFILL", "FILL", "SKIN", "SOLID", "IRONING", "SURFACE"})) {
        return SegmentKind::infill;
    }
    return SegmentKind::unknown;
}

bool FeatureClassifier::isOverhangWall(std::string_view featureText)
{
    const std::string upper = asciiUppercased(featureText);
    // The word alone is not enough: a text that also holds SUPPORT is classified as support and
    // gives false.
    return upper.find("OVERHANG") != std::string::npos && classify(featureText) == SegmentKind::perimeterOuter;
}

bool FeatureClassifier::isSolidFill(std::string_view featureText)
{
    if (classify(featureText) != SegmentKind::infill) {
        return false;
    }
    const std::string upper = asciiUppercased(featureText);
    return containsAny(upper, {"SOLID", "SKIN", "SURFACE", "IRONING"});
}

bool FeatureClassifier::isBareSimplify3DFeature(std::string_view upperText)
{
    static constexpr std::array<std::string_view, 12> names{
        "OUTER PERIMETER", "INNER PERIMETER", "INFILL", "SOLID LAYER",  "SKIRT",       "GAP FILL",
        "SUPPORT",         "DENSE SUPPORT",   "BRIDGE", "PRIME PILLAR", "OOZE SHIELD", "RAFT",
    };
    return std::find(names.begin(), names.end(), upperText) != names.end();
}

} // namespace stratavue
