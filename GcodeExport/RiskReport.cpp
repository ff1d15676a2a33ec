/*
 * Compares two reports by their shown texts and figures, and maps a raw severity number to a
 * level.
 */
#include "GcodeExport/RiskReport.h"

namespace stratavue {

bool RiskReport::operator==(const RiskReport& other) const
{
    // overflow is a std::function, which has no equality between two objects, so it stays out.
    return title == other.title && subtitle == other.subtitle && score == other.score && counts == other.counts &&
           rows == other.rows && noRowsLine == other.noRowsLine && notice == other.notice && footer == other.footer;
}

std::optional<RiskReport::Level> RiskReport::level(int rawValue)
{
    switch (rawValue) {
    case 0:
        return Level::info;
    case 1:
        return Level::warning;
    case 2:
        return Level::critical;
    default:
        return std::nullopt;
    }
}

} // namespace stratavue
