#pragma once

#include "Stratavue/Model/JournalEntry.h"
#include "Stratavue/Model/PrintJournal.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

// The texts of the journal window's cells and statistics cards. Pure; any thread. Numbers and
// dates follow `locale`.
namespace stratavue::JournalTexts {

// The date in local time: an abbreviated date ("1 mars 2026") and the short time ("14:05").
QString dateText(const QDateTime& date, const QLocale& locale = QLocale());
// The whole grams a row shows: rounded to the nearest whole number, halves away from zero.
std::int64_t shownGrams(double grams);
// The whole minutes a row shows of its duration: its nearest minute; none under a minute.
std::int64_t shownMinutes(double seconds);
// "13 g": the shown grams.
QString massText(double grams);
// The duration of the shown minutes.
QString durationText(double seconds);

// What a printer's card adds up: the grams and the minutes of its rows, each as its row shows
// it, so that the card's figures are the sums of the figures above which they stand.
struct PrinterUsage {
    std::int64_t grams = 0;
    std::int64_t minutes = 0;

    bool operator==(const PrinterUsage&) const = default;
};
// One usage per element of `stats`, in its order, from the entries of its printer name.
std::vector<PrinterUsage> shownUsage(const std::vector<PrintJournal::PrinterStats>& stats,
                                     const std::vector<JournalEntry>& entries);
// "Réussie", "Échec", or "Échec à 12,3 mm" with at most one fraction digit.
QString outcomeText(const JournalEntry& entry, const QLocale& locale = QLocale());
// The outcome cell: the outcome, then the first line of the note when there is one
// ("Échec à 12 mm — décollé au coin"), capped so that a long note cannot swell the row.
QString outcomeCellText(const JournalEntry& entry, const QLocale& locale = QLocale());
// The whole note as a tooltip that shows it verbatim, line breaks, "<" and "&" included;
// empty for an empty note.
QString noteToolTip(const QString& note);
// The outcome's symbol name: a check mark for a success, an octagon for a failure.
QStringView outcomeSymbol(JournalEntry::Outcome outcome);
// A share 0…1 as a whole percentage ("33 %").
QString percentText(double share, const QLocale& locale = QLocale());
// The card's second line: prints, failures and their rate (0 % without prints).
QString printsText(const PrintJournal::PrinterStats& stats, const QLocale& locale = QLocale());
// The card's third line: whole grams and the time printed, in the one duration form.
QString usageText(const PrinterUsage& usage);

} // namespace stratavue::JournalTexts
