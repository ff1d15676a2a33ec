#include "Stratavue/Journal/JournalTexts.h"

#include "Stratavue/Journal/JournalStrings.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/DurationText.h"
#include "Stratavue/Model/PrintSummaryTexts.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <limits>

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

std::int64_t saturatedSum(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

} // namespace

QString dateText(const QDateTime& date, const QLocale& locale)
{
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), abbreviatedDatePattern(locale)) + QLatin1Char(' ') +
           locale.toString(local.time(), QLocale::ShortFormat);
}

std::int64_t shownGrams(double grams) { return roundedWhole(grams); }

std::int64_t shownMinutes(double seconds)
{
    // Negative and not-a-number count as 0; beyond 64 bits is clamped.
    // A print under a minute shows no minute, and counts none.
    if (!(seconds >= 60.0))
        return 0;
    return seconds < 9.0e18 ? std::llround(seconds / 60.0) : INT64_C(9000000000000000000) / 60;
}

QString massText(double grams) { return AppStrings::grams(shownGrams(grams)); }

QString durationText(double seconds)
{
    // The minutes the totals count, which the duration's text shows as they are; a print under a
    // minute says so.
    if (seconds > 0.0 && seconds < 60.0)
        return formattedDuration(Seconds(seconds));
    return formattedDuration(Seconds(60.0 * static_cast<double>(shownMinutes(seconds))));
}

std::vector<PrinterUsage> shownUsage(const std::vector<PrintJournal::PrinterStats>& stats,
                                     const std::vector<JournalEntry>& entries)
{
    QHash<QString, std::size_t> card;
    for (std::size_t index = 0; index < stats.size(); ++index)
        card.insert(stats[index].name, index);
    std::vector<PrinterUsage> usage(stats.size());
    for (const JournalEntry& entry : entries) {
        const auto found = card.constFind(entry.printerName);
        if (found == card.cend())
            continue;
        PrinterUsage& sum = usage[*found];
        sum.grams = saturatedSum(sum.grams, shownGrams(entry.grams));
        sum.minutes = saturatedSum(sum.minutes, shownMinutes(entry.durationSeconds));
    }
    return usage;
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

QString usageText(const PrinterUsage& usage)
{
    return AppStrings::journalStatsUsage(usage.grams,
                                         formattedDuration(Seconds(60.0 * static_cast<double>(usage.minutes))));
}

} // namespace stratavue::JournalTexts
