#include "GcodeAnalysis/RiskKind.h"

namespace stratavue {

namespace {
constexpr std::array<std::string_view, allRiskKinds.size()> riskKindNames{
    "overhang", "bridge",          "island",    "shortLayerTime", "thinWall",  "seam",
    "speedSpike", "retractionSpike", "longLayer", "speedDrop",      "flowSpike", "bedAdhesion",
};
constexpr std::array<std::string_view, 3> severityNames{"info", "warning", "critical"};
} // namespace

std::string_view toString(RiskKind kind)
{
    return riskKindNames[static_cast<std::size_t>(kind)];
}

std::optional<RiskKind> riskKindFromString(std::string_view text)
{
    for (std::size_t i = 0; i < riskKindNames.size(); ++i) {
        if (riskKindNames[i] == text) {
            return allRiskKinds[i];
        }
    }
    return std::nullopt;
}

std::string_view toString(Severity severity)
{
    return severityNames[static_cast<std::size_t>(severity)];
}

std::optional<Severity> severityFromRawValue(int rawValue)
{
    if (rawValue < 0 || rawValue > 2) {
        return std::nullopt;
    }
    return static_cast<Severity>(rawValue);
}

} // namespace stratavue
