#pragma once

#include "GcodeExport/RiskReport.h"

#include <QColor>
#include <QFontMetricsF>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

// The geometry of the risk report's A4 page, in points from the top-left corner, as pure
// functions so that the page's arithmetic is checked without drawing. Any thread.
namespace stratavue::RiskReportLayout {

inline constexpr double pageWidth = 595.28;
inline constexpr double pageHeight = 841.89;
inline constexpr double left = 48.0;
inline constexpr double right = 547.28;
inline constexpr double rowPitch = 19.0;
inline constexpr double rowsBottom = pageHeight - 72.0; // rows stay 72 points above the bottom edge
inline constexpr double snapshotSide = 250.0;
inline constexpr double snapshotGap = 20.0;
inline constexpr double noticeTop = 120.0;
inline constexpr double noticeWidth = 499.28;
inline constexpr double noticeHeight = 44.0;

// The cursor below the header: 130 without a notice, else 138 + the height the notice's text needs.
double cursorAfterNotice(std::optional<double> noticeTextHeight);
// The cursor below the snapshot square that starts at `cursor`.
double cursorAfterSnapshot(double cursor);

// How many rows are drawn from `cursor` down, and how many are announced by the overflow line.
struct RowPlan {
    std::int64_t drawn = 0;
    std::int64_t leftOut = 0; // 0: no overflow line
    bool operator==(const RowPlan&) const = default;
};
// The 19-point slots that fit between the cursor and the bottom limit (0 when none).
std::int64_t rowSlots(double cursor);
// All rows when they fit; otherwise one slot fewer, the last slot holding the overflow line.
RowPlan planRows(std::int64_t rowCount, double cursor);
// The baseline of row i (or of the overflow line at i = drawn) below the top edge.
double rowBaseline(double cursor, std::int64_t index);

// A row whose title wraps takes the second line's pitch more than one slot.
inline constexpr double titleLinePitch = 12.5;
// The room a row takes: one slot, and a line pitch more when its title takes two lines.
double rowHeight(int titleLines);
// The plan of rows whose titles take the given numbers of lines (1 or 2), within the same
// slots: all rows when they fit, otherwise as many as leave a slot for the overflow line.
RowPlan planRows(std::span<const int> titleLines, double cursor);
// The baseline of row i (or of the overflow line at i = drawn) below the top edge, the rows
// above it taking the room of their titles.
double rowBaseline(double cursor, std::span<const int> titleLines, std::int64_t index);

// The text as it fits `limit` in `metrics`: whole, or cut and ended by one "…", with no stop or
// space left before it ("supports.…" would read as two endings).
QString fittedText(const QString& text, const QFontMetricsF& metrics, double limit);

// The score's colour: green from 80, orange from 50, red below.
QColor scoreColor(int score);
// The colour of a row's dot.
QColor levelColor(RiskReport::Level level);

} // namespace stratavue::RiskReportLayout
