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

constexpr double smallestShare = 0.005;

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

// Under a minute a share reads in whole seconds (at least 1), not as "0 min".
QString shareDuration(double seconds)
{
    if (seconds < 60.0)
        return AppStrings::durationSeconds(std::max<std::int64_t>(1, static_cast<std::int64_t>(seconds)));
    return formattedDuration(Seconds{seconds});
}

// Whole per cents of the durations that sum to 100: each at least 1 (a shown kind never reads
// "0 %"), the rest by largest remainder, ties to the earlier (longer) entry.
std::vector<int> wholePercents(const std::vector<double>& durations)
{
    const double sum = std::accumulate(durations.begin(), durations.end(), 0.0);
    std::vector<int> percents(durations.size(), 0);
    if (durations.empty() || !(sum > 0.0))
        return percents;
    std::vector<double> quotas(durations.size());
    int assigned = 0;
    for (std::size_t i = 0; i < durations.size(); ++i) {
        quotas[i] = durations[i] / sum * 100.0;
        percents[i] = std::max(1, static_cast<int>(std::floor(quotas[i])));
        assigned += percents[i];
    }
    const auto remainder = [&](std::size_t i) { return quotas[i] - percents[i]; };
    // At most one per entry each way: the floors fall short by less than the number of entries,
    // and the raises to 1 pass 100 by at most that.
    for (; assigned < 100; ++assigned) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < percents.size(); ++i) {
            if (remainder(i) > remainder(best))
                best = i;
        }
        ++percents[best];
    }
    for (; assigned > 100; --assigned) {
        std::optional<std::size_t> cut;
        for (std::size_t i = 0; i < percents.size(); ++i) {
            if (percents[i] > 1 && (!cut || remainder(i) < remainder(*cut)))
                cut = i;
        }
        if (!cut)
            break;
        --percents[*cut];
    }
    return percents;
}

} // namespace

std::vector<TimeBreakdown::Row> TimeBreakdown::rows(const MotionKinematics::Schedule& schedule, const QLocale& locale)
{
    const double total = schedule.total.count();
    if (!(total > 0.0)) {
        return {};
    }
    struct Entry {
        SegmentKind kind;
        double seconds;
    };
    // The schedule's map is ordered by kind, so a stable sort leaves ties in kind order.
    std::vector<Entry> entries;
    for (const auto& [kind, duration] : schedule.byKind) {
        // Every kind that lays filament is shown, however short (a skirt is part of the print);
        // only travel and unclassified moves below half a per cent are left out.
        const bool prints = kind != SegmentKind::travel && kind != SegmentKind::unknown && duration.count() > 0.0;
        if (prints || duration.count() / total >= smallestShare) {
            entries.push_back({kind, duration.count()});
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.seconds > b.seconds; });
    std::vector<double> durations;
    durations.reserve(entries.size());
    for (const Entry& entry : entries)
        durations.push_back(entry.seconds);
    // Rounded together rather than one by one, so that the shown shares add up to 100 %.
    const std::vector<int> percents = wholePercents(durations);
    std::vector<Row> result;
    result.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        const QString text = AppStrings::durationWithShare(shareDuration(entry.seconds), locale.toString(percents[i]));
        result.push_back({entry.kind, entry.seconds / total, percents[i], text});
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
