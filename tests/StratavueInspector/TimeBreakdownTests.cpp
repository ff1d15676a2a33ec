/*
 * Checks how the time of a print is split into rows by kind of segment. Schedules are made by
 * hand, turned into rows, and compared for order, text and share. The figures shown must agree
 * with each other: durations add up to the displayed total and shares to 100 %, even where
 * rounding each row alone would miss. Kinds that print get at least one unit when there are enough
 * to go round, and the other rows give up the difference.
 */
#include "Stratavue/Inspector/TimeBreakdown.h"

#include <gtest/gtest.h>

#include <cmath>

#include <map>
#include <numeric>

using namespace stratavue;

namespace {

const QLocale french(QLocale::French, QLocale::France);

// The total is passed separately and is not checked against the kinds. Cases use this to leave
// time that belongs to no kind, or to give the kinds slightly more than the total.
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
        // The loop multiplies these values by 60, so each one stands for whole minutes and needs
        // no rounding as a duration. Only the shares are put to the test.
        std::map<SegmentKind, double> seconds;
        std::vector<int> percents; // longest first
    };
    // 506, 256 and 238 of 1000 are 50.6, 25.6 and 23.8 %, which round to 51 + 26 + 24 = 101, so
    // the middle row drops to 25. For 494, 254 and 252 the rounded shares make 99 and the longest
    // row gains one. Six tiny kinds at 1 % each leave 94 for the long one.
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
        // In minutes, so that the shown durations are the kinds' own.
        double total = 0;
        for (const auto& [kind, minutes] : c.seconds)
            total += 60.0 * minutes;
        MotionKinematics::Schedule made;
        made.total = Seconds{total};
        for (const auto& [kind, minutes] : c.seconds)
            made.byKind[kind] = Seconds{60.0 * minutes};
        const auto rows = TimeBreakdown::rows(made, french);
        std::vector<int> percents;
        for (const auto& row : rows) {
            percents.push_back(row.percent);
            // The share in the text must be the one in the `percent` field, so adding up the
            // numbers also covers what is displayed.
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
    // Shares follow the minutes shown, not the raw seconds. In the first case the skirt's 10 s
    // takes one minute of 60, leaving travel 9 minutes, or 15 %, although its 590 s are over 16 %.
    // With 300 s for three equal kinds, five minutes split into 2, 2 and 1. At 45.6 s the total
    // reads 46 s, so 30.2 and 15.4 become 30 and 16.
    const Case cases[] = {
        {"an hour's print; the skirt's 10 s reads a minute, taken from the others' rounding",
         schedule(3600, {{SegmentKind::perimeterOuter, 1200},
                         {SegmentKind::infill, 1800},
                         {SegmentKind::travel, 590},
                         {SegmentKind::skirt, 10}}),
         {{SegmentKind::infill, "30 min · 50 %"},
          {SegmentKind::perimeterOuter, "20 min · 33 %"},
          {SegmentKind::travel, "9 min · 15 %"},
          {SegmentKind::skirt, "1 min · 2 %"}}},
        {"travel that rounds to no minute is left out, its time counted in the others",
         schedule(1000, {{SegmentKind::infill, 990}, {SegmentKind::travel, 5}, {SegmentKind::unknown, 4.999}}),
         {{SegmentKind::infill, "17 min · 100 %"}}},
        {"every kind that prints is shown, however short",
         schedule(1000, {{SegmentKind::infill, 990}, {SegmentKind::skirt, 5}, {SegmentKind::support, 4.999}}),
         {{SegmentKind::infill, "15 min · 88 %"},
          {SegmentKind::skirt, "1 min · 6 %"},
          {SegmentKind::support, "1 min · 6 %"}}},
        {"hours and minutes",
         schedule(6290, {{SegmentKind::infill, 3900}, {SegmentKind::travel, 2390}}),
         {{SegmentKind::infill, "1 h 05 · 62 %"}, {SegmentKind::travel, "40 min · 38 %"}}},
        {"equal durations keep the kinds' order; the first takes the per cent left",
         schedule(300, {{SegmentKind::support, 100}, {SegmentKind::travel, 100}, {SegmentKind::infill, 100}}),
         {{SegmentKind::travel, "2 min · 40 %"},
          {SegmentKind::infill, "2 min · 40 %"},
          {SegmentKind::support, "1 min · 20 %"}}},
        {"under a minute, in seconds",
         schedule(45.6, {{SegmentKind::infill, 30.2}, {SegmentKind::travel, 15.4}}),
         {{SegmentKind::infill, "30 s · 65 %"}, {SegmentKind::travel, "16 s · 35 %"}}},
        {"more printing kinds than minutes: only the longest are shown",
         schedule(70, {{SegmentKind::infill, 40}, {SegmentKind::skirt, 20}, {SegmentKind::support, 10}}),
         {{SegmentKind::infill, "1 min · 100 %"}}},
        {"an empty print has no rows", schedule(0, {{SegmentKind::travel, 0}}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = TimeBreakdown::rows(c.schedule, french);
        // Stops the test on a mismatch, because the loop below uses the same index in both lists.
        ASSERT_EQ(rows.size(), c.rows.size());
        int shown = 0;
        for (const auto& row : rows)
            shown += row.percent;
        // A print without time has no rows, so its shares add up to 0 instead of 100.
        EXPECT_EQ(shown, rows.empty() ? 0 : 100) << "the shown shares add up";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].kind, c.rows[i].kind) << i;
            EXPECT_EQ(rows[i].text, QString::fromUtf8(c.rows[i].text)) << i;
        }
    }
}

// The rows add up to the total as the summary shows it: the nearest minute (the nearest second
// under a minute), whatever the kinds' durations, however small, and time the schedule gives no kind.
TEST(TimeBreakdown, RowsAddUpToTheShownTotal)
{
    struct Case {
        const char* name;
        MotionKinematics::Schedule schedule;
    };
    // The bracket's 2730 s are 45.5 minutes and must read 46. The dwell case leaves 200 s outside
    // its kinds, yet the rows must still reach 50 minutes. In the long print the kinds hold 130000
    // s against a total of 129659 s, and the rows must follow the total.
    const Case cases[] = {
        // Each row rounded down on its own read 16 + 14 + 8 + 2 + 2 min + 12 s under 45 min.
        {"a bracket", schedule(2730, {{SegmentKind::infill, 1015},
                                      {SegmentKind::perimeterOuter, 895},
                                      {SegmentKind::perimeterInner, 530},
                                      {SegmentKind::travel, 150},
                                      {SegmentKind::support, 128},
                                      {SegmentKind::skirt, 12}})},
        {"two equal shares", schedule(3850, {{SegmentKind::infill, 1003},
                                             {SegmentKind::perimeterInner, 997},
                                             {SegmentKind::perimeterOuter, 1200},
                                             {SegmentKind::travel, 650}})},
        {"a dwell the kinds do not hold",
         schedule(3000, {{SegmentKind::infill, 1400}, {SegmentKind::perimeterOuter, 1400}})},
        {"under a minute", schedule(59.9, {{SegmentKind::infill, 40}, {SegmentKind::travel, 19.9}})},
        {"a long print", schedule(36 * 3600 + 59, {{SegmentKind::infill, 100000}, {SegmentKind::bridge, 30000}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = TimeBreakdown::rows(c.schedule, french);
        ASSERT_FALSE(rows.empty());
        const double total = c.schedule.total.count();
        // Below a minute the rows count in seconds, otherwise in whole minutes, and each row must
        // be a multiple of that unit.
        const std::int64_t unit = total < 60.0 ? 1 : 60;
        std::int64_t sum = 0;
        int percents = 0;
        for (const auto& row : rows) {
            EXPECT_EQ(row.shownSeconds % unit, 0);
            sum += row.shownSeconds;
            percents += row.percent;
        }
        // The nearest minute, or the nearest second under a minute, never a minute itself.
        const std::int64_t shownTotal =
            unit == 1 ? std::min<std::int64_t>(std::llround(total), 59) : std::llround(total / 60.0) * 60;
        // For 59.9 s the nearest second would be 60; the expected total is held at 59 so that it
        // stays within the seconds form.
        EXPECT_EQ(sum, shownTotal);
        EXPECT_EQ(percents, 100);
        // A longer row never shows a smaller share than a shorter one.
        for (std::size_t i = 1; i < rows.size(); ++i) {
            // Comparing neighbours is enough to prove the order of the whole list. Equal values
            // are allowed, since different durations can round to the same minute.
            EXPECT_GE(rows[i - 1].shownSeconds, rows[i].shownSeconds);
            EXPECT_GE(rows[i - 1].percent, rows[i].percent);
        }
    }
}
