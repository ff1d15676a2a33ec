#pragma once

#include "Stratavue/Model/AppStrings.h"

// The texts of this area, rows of the one text table (Stratavue/Model/AppStrings.cpp): adding one
// recompiles this area and the table only.
namespace stratavue::AppStrings {

#define STRATAVUE_WELCOME_STRINGS(X) \
    X(onboardingPrevious) \
    X(onboardingNext) \
    X(onboardingSkip) \
    X(onboardingStart) \
    X(dropZoneTitle) \
    X(dropZoneFormats) \
    X(tryExample) \
    X(exampleCube) \
    X(exampleTower) \
    X(exampleVase) \
    X(exampleCase) \
    X(noRecentDocuments) \
    X(recentRemove) \
    X(relativeNow) \
    X(relativeYesterday) \
    X(relativeDayBeforeYesterday) \
    X(relativeTomorrow) \
    X(relativeDayAfterTomorrow) \
    X(relativeLastWeek) \
    X(relativeNextWeek) \
    X(relativeLastMonth) \
    X(relativeNextMonth) \
    X(relativeLastYear) \
    X(relativeNextYear)
STRATAVUE_WELCOME_STRINGS(STRATAVUE_APPSTRINGS_DECLARE)

inline QString onboardingPageOf(std::int64_t page, std::int64_t pageCount)
{
    return text(u"onboardingPageOf", {page, pageCount});
}

inline QString exampleEntry(const QString& name, const QString& size) { return text(u"exampleEntry", {name, size}); }

// Welcome window: the standard-error line of a failed open, and "il y a …" / "dans …" around an
// amount of time ("3 jours").
inline QString welcomeOpenFailed(const QString& fileName, const QString& error)
{
    return text(u"welcomeOpenFailed", {fileName, error});
}

inline QString errorUnreadable(const QString& fileName) { return text(u"errorUnreadable", {fileName}); }

// A file that is no longer where it was opened from.
inline QString welcomeFileGone(const QString& fileName) { return text(u"welcomeFileGone", {fileName}); }

inline QString relativePast(const QString& amount) { return text(u"relativePast", {amount}); }

inline QString relativeFuture(const QString& amount) { return text(u"relativeFuture", {amount}); }

} // namespace stratavue::AppStrings
