/*
 * Computes where things go on the report page and in which colours, keeping no state between
 * calls. The cursor functions chain: the notice's result goes into the snapshot's, and that cursor
 * into planRows and rowBaseline, which need the same cursor and titles for rows to land where they
 * were planned. Without a notice, 130 becomes 400 below the snapshot.
 */
#include "GcodeExport/RiskReportLayout.h"

#include <algorithm>
#include <cmath>

namespace stratavue::RiskReportLayout {

double cursorAfterNotice(std::optional<double> noticeTextHeight)
{
    if (!noticeTextHeight)
        return 130.0;
    return 138.0 + std::max(0.0, *noticeTextHeight);
}

double cursorAfterSnapshot(double cursor) { return cursor + snapshotSide + snapshotGap; }

std::int64_t rowSlots(double cursor)
{
    const double available = std::trunc((rowsBottom - cursor) / rowPitch);
    // Written as a negation so that NaN also gives 0 instead of reaching the cast, which is
    // undefined for it. From 400, (769.89 - 400) / 19 = 19.47 gives 19 slots.
    if (!(available > 0.0))
        return 0;
    return static_cast<std::int64_t>(available);
}

RowPlan planRows(std::int64_t rowCount, double cursor)
{
    const std::int64_t available = rowSlots(cursor);
    const std::int64_t count = std::max<std::int64_t>(rowCount, 0);
    if (count <= available)
        return {count, 0};
    // With 19 slots, 25 rows become 18 drawn and 7 left out. With no slot, nothing is drawn and
    // every row counts as left out.
    const std::int64_t drawn = std::max<std::int64_t>(available - 1, 0);
    return {drawn, count - drawn};
}

double rowBaseline(double cursor, std::int64_t index) { return cursor + rowPitch * static_cast<double>(index); }

double rowHeight(int titleLines) { return rowPitch + (titleLines > 1 ? titleLinePitch : 0.0); }

RowPlan planRows(std::span<const int> titleLines, double cursor)
{
    const double bottom = cursor + rowPitch * static_cast<double>(rowSlots(cursor));
    const auto count = static_cast<std::int64_t>(titleLines.size());
    // The baseline at index count is where the last row ends; the tolerance absorbs rounding in
    // the summed heights.
    if (rowBaseline(cursor, titleLines, count) <= bottom + 1e-9)
        return {count, 0};
    std::int64_t drawn = 0;
    // A row is accepted only if a 19-point slot remains under it: from 400 to 761, rows of 31.5
    // points stop at 10, not 11.
    while (drawn < count && rowBaseline(cursor, titleLines, drawn + 1) + rowPitch <= bottom + 1e-9)
        ++drawn;
    return {drawn, count - drawn};
}

double rowBaseline(double cursor, std::span<const int> titleLines, std::int64_t index)
{
    double baseline = cursor;
    for (std::int64_t i = 0; i < index && i < static_cast<std::int64_t>(titleLines.size()); ++i)
        baseline += rowHeight(titleLines[static_cast<std::size_t>(i)]);
    return baseline;
}

QString fittedText(const QString& text, const QFontMetricsF& metrics, double limit)
{
    if (metrics.horizontalAdvance(text) <= limit)
        return text;
    static const QChar ellipsis(0x2026);
    QString kept = metrics.elidedText(text, Qt::ElideRight, limit);
    if (!kept.endsWith(ellipsis))
        return kept;
    kept.chop(1);
    // The elided text can come out a little wider than asked (its parts are measured apart):
    // characters go until the whole line fits.
    const auto endsBadly = [](const QString& part) {
        return !part.isEmpty() && (part.back().isSpace() || part.back().isPunct());
    };
    // Each pass measures again with the ellipsis attached. If nothing survives, the result is the
    // ellipsis alone, even where that is wider than limit.
    while (!kept.isEmpty() && (endsBadly(kept) || metrics.horizontalAdvance(kept + ellipsis) > limit))
        kept.chop(1);
    return kept + ellipsis;
}

QColor scoreColor(int score)
{
    if (score >= 80)
        return QColor::fromRgbF(0.16f, 0.55f, 0.24f);
    if (score >= 50)
        return QColor::fromRgbF(0.8f, 0.47f, 0.13f);
    return QColor::fromRgbF(0.75f, 0.2f, 0.17f);
}

QColor levelColor(RiskReport::Level level)
{
    switch (level) {
    case RiskReport::Level::info:
        return QColor::fromRgbF(0.15f, 0.45f, 0.78f);
    case RiskReport::Level::warning:
        return QColor::fromRgbF(0.85f, 0.47f, 0.15f);
    case RiskReport::Level::critical:
        return QColor::fromRgbF(0.79f, 0.21f, 0.18f);
    }
    return QColor::fromRgbF(0.15f, 0.45f, 0.78f);
}

} // namespace stratavue::RiskReportLayout
