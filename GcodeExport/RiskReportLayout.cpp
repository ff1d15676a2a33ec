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
    const std::int64_t drawn = std::max<std::int64_t>(available - 1, 0);
    return {drawn, count - drawn};
}

double rowBaseline(double cursor, std::int64_t index) { return cursor + rowPitch * static_cast<double>(index); }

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
