/*
 * Turns a risk kind into its raw text by indexing a table, and text back into a kind by searching
 * that same table.
 */
#include "GcodeAnalysis/RiskKind.h"

namespace stratavue {

namespace {
// Entry i must name the kind whose value is i, in step with allRiskKinds: "seam" is at 5 in both.
constexpr std::array<std::string_view, allRiskKinds.size()> riskKindNames{
    "overhang",   "bridge",          "island",    "shortLayerTime", "thinWall",  "seam",
    "speedSpike", "retractionSpike", "longLayer", "speedDrop",      "flowSpike", "bedAdhesion",
};
} // namespace

std::string_view toString(RiskKind kind) { return riskKindNames[static_cast<std::size_t>(kind)]; }

std::optional<RiskKind> riskKindFromString(std::string_view text)
{
    for (std::size_t i = 0; i < riskKindNames.size(); ++i) {
        if (riskKindNames[i] == text) {
            return allRiskKinds[i];
        }
    }
    return std::nullopt;
}

} // namespace stratavue
