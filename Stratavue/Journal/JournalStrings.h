#pragma once

#include "Stratavue/Model/AppStrings.h"

// The texts of this area, rows of the one text table (Stratavue/Model/AppStrings.cpp): adding one
// recompiles this area and the table only.
namespace stratavue::AppStrings {

#define STRATAVUE_JOURNAL_STRINGS(X) \
    X(journalEmptyTitle) \
    X(journalEmptyDescription) \
    X(journalLoading) \
    X(journalHeldElsewhere) \
    X(journalColumnDate) \
    X(journalColumnFile) \
    X(journalColumnPrinter) \
    X(journalColumnOutcome) \
    X(journalColumnMass) \
    X(journalColumnDuration) \
    X(journalDeductAction) \
    X(menuUndo) \
    X(menuRedo)
STRATAVUE_JOURNAL_STRINGS(STRATAVUE_APPSTRINGS_DECLARE)

inline QString journalOutcomeFailureAt(const QString& height) { return text(u"journalOutcomeFailureAt", {height}); }

inline QString journalStatsUsage(std::int64_t grams, const QString& duration)
{
    return text(u"journalStatsUsage", {grams, duration});
}

inline QString spoolhavenDeduct(std::int64_t grams) { return text(u"spoolhavenDeduct", {grams}); }

// A journal entry's outcome followed by the first line of its note.
inline QString journalOutcomeWithNote(const QString& outcome, const QString& note)
{
    return text(u"journalOutcomeWithNote", {outcome, note});
}

inline QString journalSetAside(const QString& backupPath) { return text(u"journalSetAside", {backupPath}); }

inline QString journalSaveFailed(const QString& cause) { return text(u"journalSaveFailed", {cause}); }

// Journal: its lock (a path) cannot be taken, for a cause, so nothing is written.
inline QString journalLockUnavailable(const QString& lockPath, const QString& cause)
{
    return text(u"journalLockUnavailable", {lockPath, cause});
}

// Journal: a file too long to be read whole; `entries` is the formatted most that is read.
inline QString journalTooLong(const QString& entries, const QString& backupPath)
{
    return text(u"journalTooLong", {entries, backupPath});
}

// Journal: a printer's prints, failures and failure rate (a formatted percentage).
inline QString journalStatsPrints(std::int64_t prints, std::int64_t failures, const QString& rate)
{
    return text(u"journalStatsPrints", {plural(u"journalStatsPrintCount", prints, {prints}),
                                        plural(u"journalStatsFailureCount", failures, {failures}), rate});
}

} // namespace stratavue::AppStrings
