#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace stratavue {

// How serious a risk is; ordered info < warning < critical by raw value.
enum class Severity : std::uint8_t { info = 0, warning = 1, critical = 2 };

inline constexpr std::array<Severity, 3> allSeverities{Severity::info, Severity::warning, Severity::critical};

std::string_view toString(Severity severity);
std::optional<Severity> severityFromRawValue(int rawValue);

} // namespace stratavue
