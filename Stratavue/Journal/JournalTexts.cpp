#include "Stratavue/Journal/JournalTexts.h"

#include "Stratavue/Journal/JournalStrings.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/DurationText.h"
#include "Stratavue/Model/PrintSummaryTexts.h"

#include <QRegularExpression>

#include <cmath>

namespace stratavue::JournalTexts {

namespace {

// The locale's long date pattern without its weekday, with abbreviated month names: the
// abbreviated style ("d MMM yyyy", "MMM d, yyyy", "d. MMM yyyy").
QString abbreviatedDatePattern(const QLocale& locale)
{
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{3,4}[,.]?\\s*"));
    pattern.remove(weekday);
    static const QRegularExpression fullMonth(QStringLiteral("M{4}"));
    pattern.replace(fullMonth, QStringLiteral("MMM"));
    return pattern.trimmed();
}

} // namespace

QString dateText(const QDateTime& date, const QLocale& locale)
{
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), abbreviatedDatePattern(locale)) + QLatin1Char(' ') +
           locale.toString(local.time(), QLocale::ShortFormat);
}

QString massText(double grams) { return AppStrings::grams(roundedWhole(grams)); }

QString durationText(double seconds)
{
    return formattedDuration(Seconds(std::isfinite(seconds) ? std::trunc(seconds) : 0.0));
}

QString outcomeText(const JournalEntry& entry, const QLocale& locale)
{
    if (entry.outcome == JournalEntry::Outcome::success)
        return AppStrings::journalOutcomeSuccess();
    if (!entry.failureHeight)
        return AppStrings::journalOutcomeFailure();
    return AppStrings::journalOutcomeFailureAt(decimalText(*entry.failureHeight, 1, locale));
}

QString outcomeCellText(const JournalEntry& entry, const QLocale& locale)
{
    static constexpr qsizetype longestNote = 120;
    QString line;
    for (const QString& candidate : entry.note.split(QLatin1Char('\n'))) {
        line = candidate.trimmed();
        if (!line.isEmpty())
            break;
    }
    const QString outcome = outcomeText(entry, locale);
    if (line.isEmpty())
        return outcome;
    if (line.size() > longestNote)
        line = line.first(longestNote - 1).trimmed() + QChar(0x2026);
    return AppStrings::journalOutcomeWithNote(outcome, line);
}

QString noteToolTip(const QString& note)
{
    if (note.isEmpty())
        return QString();
    // Tooltips guess rich text from the first line; marked up, the note shows as it stands.
    // Line breaks as markup: a parser drops a break that opens the paragraph.
    QString escaped = note.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    return QStringLiteral("<p style='white-space:pre-wrap'>") + escaped + QStringLiteral("</p>");
}

QStringView outcomeSymbol(JournalEntry::Outcome outcome)
{
    return outcome == JournalEntry::Outcome::failure ? QStringView(u"xmark.octagon.fill")
                                                     : QStringView(u"checkmark.circle.fill");
}

QString percentText(double share, const QLocale& locale)
{
    const QString number = locale.toString(std::isfinite(share) ? share * 100.0 : 0.0, 'f', 0);
    // French sets the sign apart with a narrow no-break space; the languages Qt formats here
    // otherwise join it to the number.
    if (locale.language() == QLocale::French)
        return number + QStringLiteral("\u202f") + locale.percent();
    return number + locale.percent();
}

QString printsText(const PrintJournal::PrinterStats& stats, const QLocale& locale)
{
    const double rate =
        stats.prints < 1 ? 0.0 : static_cast<double>(stats.failures) / static_cast<double>(stats.prints);
    return AppStrings::journalStatsPrints(stats.prints, stats.failures, percentText(rate, locale));
}

QString usageText(const PrintJournal::PrinterStats& stats)
{
    return AppStrings::journalStatsUsage(roundedWhole(stats.grams), durationText(stats.hours * 3600.0));
}

} // namespace stratavue::JournalTexts
