#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace stratavue {

// What a risk is about. The order of the cases is significant (statistical kinds are
// told by position) and user-facing texts are keyed by toString.
enum class RiskKind : std::uint8_t {
    overhang,
    bridge,
    island,
    shortLayerTime,
    thinWall,
    seam,
    speedSpike,
    retractionSpike,
    longLayer,
    speedDrop,
    flowSpike,
    bedAdhesion,
};

inline constexpr std::array<RiskKind, 12> allRiskKinds{
    RiskKind::overhang,  RiskKind::bridge,    RiskKind::island,     RiskKind::shortLayerTime,
    RiskKind::thinWall,  RiskKind::seam,      RiskKind::speedSpike, RiskKind::retractionSpike,
    RiskKind::longLayer, RiskKind::speedDrop, RiskKind::flowSpike,  RiskKind::bedAdhesion,
};

// The raw value: the case name ("overhang", "bedAdhesion").
std::string_view toString(RiskKind kind);
// Accepts exactly the twelve raw values.
std::optional<RiskKind> riskKindFromString(std::string_view text);
// Kinds drawn from whole-print statistics: retractionSpike, longLayer, speedDrop.
constexpr bool isStatistical(RiskKind kind)
{
    return kind == RiskKind::retractionSpike || kind == RiskKind::longLayer || kind == RiskKind::speedDrop;
}

} // namespace stratavue
