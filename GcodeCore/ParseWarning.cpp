/*
 * Turns a warning code into its text name by using the enumerator's value as an index into one
 * table.
 */
#include "GcodeCore/ParseWarning.h"

#include <array>

namespace stratavue {

namespace {
// Entries must follow the order of ParseWarning::Code, or codes silently get each other's names.
constexpr std::array<std::string_view, 14> warningNames{
    "truncatedFile",        "arcsTessellated",          "invalidNumbers",
    "zeroFeedrate",         "unsupportedArcPlane",      "degenerateTriangles",
    "multiplePlates",       "segmentLimitReached",      "layerDetectionFellBackToZ",
    "spiralVaseDetected",   "noFeedrateDeclared",       "noExtrusion",
    "noExtrusionCommanded", "relativeExtrusionAssumed",
};
} // namespace

std::string_view toString(ParseWarning::Code code) { return warningNames[static_cast<std::size_t>(code)]; }

std::string_view ParseWarning::codeName() const { return toString(code_); }

} // namespace stratavue
