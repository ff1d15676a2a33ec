#include "Stratavue/Inspector/TimeBreakdown.h"

#include "GcodeRender/SegmentPalette.h"
#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/RenderColorConversion.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Inspector/InspectorStrings.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/DurationText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace stratavue {

namespace {

// A 10 × 10 rounded square in a kind's scene colour.
class KindSwatch final : public QWidget {
public:
    KindSwatch(const RenderColor& color, QWidget* parent) : QWidget(parent), color_(toQColor(color))
    {
        setFixedSize(10, 10);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawRoundedRect(QRectF(rect()), 2.0, 2.0);
    }

private:
    QColor color_;
};

bool prints(SegmentKind kind) { return kind != SegmentKind::travel && kind != SegmentKind::unknown; }

// Whole units of `total` shared in proportion to the quotas (which sum to it) by largest
// remainder, ties to the earlier (longer) entry: each at least its floor in `least`, taken back
// from the entries with the smallest remainders when the floors pass the total.
std::vector<std::int64_t> apportioned(const std::vector<double>& quotas, std::int64_t total,
                                      const std::vector<std::int64_t>& least)
{
    std::vector<std::int64_t> units(quotas.size(), 0);
    std::int64_t assigned = 0;
    for (std::size_t i = 0; i < quotas.size(); ++i) {
        units[i] = std::max(least[i], static_cast<std::int64_t>(std::floor(quotas[i])));
        assigned += units[i];
    }
    const auto remainder = [&](std::size_t i) { return quotas[i] - static_cast<double>(units[i]); };
    // The floors fall short by less than the number of entries, and the raises pass the total by
    // at most that: a few rounds each way.
    for (; assigned < total && !units.empty(); ++assigned) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < units.size(); ++i) {
            if (remainder(i) > remainder(best))
                best = i;
        }
        ++units[best];
    }
    for (; assigned > total; --assigned) {
        std::optional<std::size_t> cut;
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (units[i] > least[i] && (!cut || remainder(i) < remainder(*cut)))
                cut = i;
        }
        if (!cut)
            break;
        --units[*cut];
    }
    return units;
}

// Whole per cents of the shown durations that sum to 100, each at least 1.
std::vector<int> wholePercents(const std::vector<std::int64_t>& shown)
{
    const double sum = static_cast<double>(std::accumulate(shown.begin(), shown.end(), std::int64_t{0}));
    std::vector<int> percents(shown.size(), 0);
    if (shown.empty() || !(sum > 0.0))
        return percents;
    std::vector<double> quotas;
    quotas.reserve(shown.size());
    for (const std::int64_t value : shown)
        quotas.push_back(static_cast<double>(value) / sum * 100.0);
    const std::vector<std::int64_t> units = apportioned(quotas, 100, std::vector<std::int64_t>(shown.size(), 1));
    for (std::size_t i = 0; i < units.size(); ++i)
        percents[i] = static_cast<int>(units[i]);
    return percents;
}

} // namespace

std::vector<TimeBreakdown::Row> TimeBreakdown::rows(const MotionKinematics::Schedule& schedule, const QLocale& locale)
{
    const double total = schedule.total.count();
    if (!(total > 0.0) || !std::isfinite(total)) {
        return {};
    }
    struct Entry {
        SegmentKind kind;
        double seconds;
    };
    // The schedule's map is ordered by kind, so a stable sort leaves ties in kind order.
    std::vector<Entry> entries;
    double timed = 0.0;
    for (const auto& [kind, duration] : schedule.byKind) {
        if (duration.count() > 0.0 && std::isfinite(duration.count())) {
            entries.push_back({kind, duration.count()});
            timed += duration.count();
        }
    }
    if (!(timed > 0.0)) {
        return {};
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.seconds > b.seconds; });
    // The unit the total is shown in: the total's nearest minute (as formattedDuration rounds it),
    // or its nearest second under a minute, which stays under a minute. The whole total is shared
    // out, so that time the schedule gives no kind is counted in proportion rather than lost.
    const std::int64_t unit = total < 60.0 ? 1 : 60;
    const std::int64_t units =
        unit == 1 ? std::min<std::int64_t>(std::llround(total), 59) : std::llround(std::min(total, 9.0e15) / 60.0);
    std::vector<double> quotas;
    std::vector<std::int64_t> least;
    quotas.reserve(entries.size());
    least.reserve(entries.size());
    std::int64_t floors = 0;
    for (const Entry& entry : entries) {
        quotas.push_back(entry.seconds / timed * static_cast<double>(units));
        // More printing kinds than units: only the longest can be shown, or the rows would pass the total.
        const bool shownAnyway = prints(entry.kind) && floors < units;
        least.push_back(shownAnyway ? 1 : 0);
        floors += least.back();
    }
    const std::vector<std::int64_t> shown = apportioned(quotas, units, least);

    std::vector<Entry> kept;
    std::vector<std::int64_t> keptUnits;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (shown[i] > 0) {
            kept.push_back(entries[i]);
            keptUnits.push_back(shown[i]);
        }
    }
    const std::vector<int> percents = wholePercents(keptUnits);
    std::vector<Row> result;
    result.reserve(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const std::int64_t seconds = keptUnits[i] * unit;
        const QString duration =
            unit == 1 ? AppStrings::durationSeconds(seconds) : formattedDuration(Seconds{double(seconds)});
        const QString text = AppStrings::durationWithShare(duration, locale.toString(percents[i]));
        result.push_back({kept[i].kind, kept[i].seconds / total, seconds, percents[i], text});
    }
    return result;
}

TimeBreakdown::TimeBreakdown(const MotionKinematics::Schedule& schedule, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel* title = sectionTitle(AppStrings::timeBreakdownTitle(), this);
    title->setContentsMargins(0, 0, 0, 2);
    layout->addWidget(title);
    const QFont callout = textFont(TextRole::callout, font());
    for (const Row& row : rows(schedule)) {
        auto* line = new QWidget(this);
        line->setFont(callout);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        h->addWidget(new KindSwatch(SegmentPalette::defaultPalette().color(row.kind), line));
        auto* name = new QLabel(AppStrings::title(row.kind), line);
        name->setTextFormat(Qt::PlainText);
        h->addWidget(name);
        h->addSpacing(8);
        h->addStretch(1);
        QLabel* value = secondaryLabel(row.text, line);
        value->setObjectName(QStringLiteral("timeShare"));
        h->addWidget(value);
        line->setAccessibleName(name->text() + QStringLiteral(" : ") + row.text);
        layout->addWidget(line);
    }
}

} // namespace stratavue
