#pragma once

#include "Stratavue/Model/AppStrings.h"

// The texts of this area, rows of the one text table (Stratavue/Model/AppStrings.cpp): adding one
// recompiles this area and the table only.
namespace stratavue::AppStrings {

#define STRATAVUE_TIMELINE_STRINGS(X) \
    X(stopAtRisksHelp) \
    X(playPauseHelp) \
    X(timelineAccessibilityLabel) \
    X(speedAccessibilityLabel)
STRATAVUE_TIMELINE_STRINGS(STRATAVUE_APPSTRINGS_DECLARE)

inline QString timelineRisksLabel(std::int64_t count) { return plural(u"timelineRisksLabel", count, {count}); }

inline QString timePosition(const QString& elapsed, const QString& total)
{
    return text(u"timePosition", {elapsed, total});
}

inline QString transportSpeed(const QString& value) { return text(u"transportSpeed", {value}); }

} // namespace stratavue::AppStrings
