#include "Stratavue/Inspector/TimeBreakdown.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>

using namespace stratavue;

namespace {

const QLocale french(QLocale::French, QLocale::France);

MotionKinematics::Schedule schedule(double total, std::initializer_list<std::pair<SegmentKind, double>> kinds)
{
    MotionKinematics::Schedule s;
    s.total = Seconds{total};
    for (const auto& [kind, seconds] : kinds) {
        s.byKind[kind] = Seconds{seconds};
    }
    return s;
}

struct Expected {
    SegmentKind kind;
    const char* text;
};

} // namespace

// Shares rounded one by one add up to 99 % or 101 %; rounded together they always make 100 %,
// and no shown kind reads 0 %.
TEST(TimeBreakdown, ShownSharesAlwaysAddUpToAHundred)
{
    struct Case {
        const char* name;
        std::map<SegmentKind, double> seconds;
        std::vector<int> percents; // longest first
    };
    const Case cases[] = {
        {"three thirds",
         {{SegmentKind::infill, 1}, {SegmentKind::perimeterOuter, 1}, {SegmentKind::support, 1}},
         {34, 33, 33}},
        {"one by one 101 %",
         {{SegmentKind::infill, 506}, {SegmentKind::perimeterOuter, 256}, {SegmentKind::support, 238}},
         {51, 25, 24}},
        {"one by one 99 %",
         {{SegmentKind::infill, 494}, {SegmentKind::perimeterOuter, 254}, {SegmentKind::support, 252}},
         {50, 25, 25}},
        {"tiny kinds read 1 %, taken from the long one",
         {{SegmentKind::infill, 9990}, {SegmentKind::skirt, 5}, {SegmentKind::support, 5}},
         {98, 1, 1}},
        {"every printing kind, one long",
         {{SegmentKind::infill, 1000},
          {SegmentKind::perimeterOuter, 1},
          {SegmentKind::perimeterInner, 1},
          {SegmentKind::bridge, 1},
          {SegmentKind::support, 1},
          {SegmentKind::skirt, 1},
          {SegmentKind::primeTower, 1}},
         {94, 1, 1, 1, 1, 1, 1}},
        {"a single kind", {{SegmentKind::infill, 42}}, {100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double total = 0;
        for (const auto& [kind, seconds] : c.seconds)
            total += seconds;
        MotionKinematics::Schedule made;
        made.total = Seconds{total};
        for (const auto& [kind, seconds] : c.seconds)
            made.byKind[kind] = Seconds{seconds};
        const auto rows = TimeBreakdown::rows(made, french);
        std::vector<int> percents;
        for (const auto& row : rows) {
            percents.push_back(row.percent);
            EXPECT_TRUE(row.text.endsWith(QString::number(row.percent) + QStringLiteral(" %")))
                << row.text.toStdString();
        }
        EXPECT_EQ(percents, c.percents);
        EXPECT_EQ(std::accumulate(percents.begin(), percents.end(), 0), 100);
    }
}

TEST(TimeBreakdown, RowsLongestFirstWithEveryPrintingKind)
{
    struct Case {
        const char* name;
        MotionKinematics::Schedule schedule;
        std::vector<Expected> rows;
    };
    const Case cases[] = {
        {"an hour's print; the skirt's 0.28 % is shown in seconds, as 1 %",
         schedule(3600, {{SegmentKind::perimeterOuter, 1200},
                         {SegmentKind::infill, 1800},
                         {SegmentKind::travel, 590},
                         {SegmentKind::skirt, 10}}),
         {{SegmentKind::infill, "30 min · 50 %"},
          {SegmentKind::perimeterOuter, "20 min · 33 %"},
          {SegmentKind::travel, "9 min · 16 %"},
          {SegmentKind::skirt, "10 s · 1 %"}}},
        {"travel at exactly half a per cent is shown, just below is not",
         schedule(1000, {{SegmentKind::infill, 990}, {SegmentKind::travel, 5}, {SegmentKind::unknown, 4.999}}),
         {{SegmentKind::infill, "16 min · 99 %"}, {SegmentKind::travel, "5 s · 1 %"}}},
        {"every kind that prints is shown, however short",
         schedule(1000, {{SegmentKind::infill, 990}, {SegmentKind::skirt, 5}, {SegmentKind::support, 4.999}}),
         {{SegmentKind::infill, "16 min · 98 %"},
          {SegmentKind::skirt, "5 s · 1 %"},
          {SegmentKind::support, "4 s · 1 %"}}},
        {"hours and minutes",
         schedule(6290, {{SegmentKind::infill, 3900}, {SegmentKind::travel, 2390}}),
         {{SegmentKind::infill, "1 h 05 · 62 %"}, {SegmentKind::travel, "39 min · 38 %"}}},
        {"equal durations keep the kinds' order; the first takes the per cent left",
         schedule(300, {{SegmentKind::support, 100}, {SegmentKind::travel, 100}, {SegmentKind::infill, 100}}),
         {{SegmentKind::travel, "1 min · 34 %"},
          {SegmentKind::infill, "1 min · 33 %"},
          {SegmentKind::support, "1 min · 33 %"}}},
        {"an empty print has no rows", schedule(0, {{SegmentKind::travel, 0}}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = TimeBreakdown::rows(c.schedule, french);
        ASSERT_EQ(rows.size(), c.rows.size());
        int shown = 0;
        for (const auto& row : rows)
            shown += row.percent;
        EXPECT_EQ(shown, rows.empty() ? 0 : 100) << "the shown shares add up";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].kind, c.rows[i].kind) << i;
            EXPECT_EQ(rows[i].text, QString::fromUtf8(c.rows[i].text)) << i;
            if (rows[i].kind == SegmentKind::travel || rows[i].kind == SegmentKind::unknown) {
                EXPECT_GE(rows[i].share, 0.005);
            }
        }
    }
}
