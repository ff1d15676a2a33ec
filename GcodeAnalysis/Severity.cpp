/*
 * Gives severities their names and turns raw integers back into severities.
 */
#include "GcodeAnalysis/Severity.h"

namespace stratavue {

namespace {
constexpr std::array<std::string_view, 3> severityNames{"info", "warning", "critical"};
} // namespace

std::string_view toString(Severity severity) { return severityNames[static_cast<std::size_t>(severity)]; }

std::optional<Severity> severityFromRawValue(int rawValue)
{
    // Checked before the cast, so that 3 or -1 never becomes a severity indexing past
    // severityNames.
    if (rawValue < 0 || rawValue > 2) {
        return std::nullopt;
    }
    return static_cast<Severity>(rawValue);
}

} // namespace stratavue
