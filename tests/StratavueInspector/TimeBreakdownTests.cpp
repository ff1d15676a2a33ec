#include "Stratavue/Inspector/TimeBreakdown.h"

#include <gtest/gtest.h>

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

TEST(TimeBreakdown, RowsLongestFirstWithEveryPrintingKind)
{
    struct Case {
        const char* name;
        MotionKinematics::Schedule schedule;
        std::vector<Expected> rows;
    };
    const Case cases[] = {
        {"an hour's print; the skirt's 0.28 % is shown in seconds",
         schedule(3600, {{SegmentKind::perimeterOuter, 1200},
                         {SegmentKind::infill, 1800},
                         {SegmentKind::travel, 590},
                         {SegmentKind::skirt, 10}}),
         {{SegmentKind::infill, "30 min · 50 %"},
          {SegmentKind::perimeterOuter, "20 min · 33 %"},
          {SegmentKind::travel, "9 min · 16 %"},
          {SegmentKind::skirt, "10 s · 0 %"}}},
        {"travel at exactly half a per cent is shown, just below is not",
         schedule(1000, {{SegmentKind::infill, 990}, {SegmentKind::travel, 5}, {SegmentKind::unknown, 4.999}}),
         {{SegmentKind::infill, "16 min · 99 %"}, {SegmentKind::travel, "5 s · 1 %"}}},
        {"every kind that prints is shown, however short",
         schedule(1000, {{SegmentKind::infill, 990}, {SegmentKind::skirt, 5}, {SegmentKind::support, 4.999}}),
         {{SegmentKind::infill, "16 min · 99 %"},
          {SegmentKind::skirt, "5 s · 1 %"},
          {SegmentKind::support, "4 s · 0 %"}}},
        {"hours and minutes",
         schedule(6290, {{SegmentKind::infill, 3900}, {SegmentKind::travel, 2390}}),
         {{SegmentKind::infill, "1 h 05 · 62 %"}, {SegmentKind::travel, "39 min · 38 %"}}},
        {"equal durations keep the kinds' order",
         schedule(300, {{SegmentKind::support, 100}, {SegmentKind::travel, 100}, {SegmentKind::infill, 100}}),
         {{SegmentKind::travel, "1 min · 33 %"},
          {SegmentKind::infill, "1 min · 33 %"},
          {SegmentKind::support, "1 min · 33 %"}}},
        {"an empty print has no rows", schedule(0, {{SegmentKind::travel, 0}}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = TimeBreakdown::rows(c.schedule, french);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].kind, c.rows[i].kind) << i;
            EXPECT_EQ(rows[i].text, QString::fromUtf8(c.rows[i].text)) << i;
            if (rows[i].kind == SegmentKind::travel || rows[i].kind == SegmentKind::unknown) {
                EXPECT_GE(rows[i].share, 0.005);
            }
        }
    }
}
