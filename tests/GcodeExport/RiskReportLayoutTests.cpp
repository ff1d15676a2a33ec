/*
 * Checks the arithmetic that places the risk report's rows, with worked numbers and without
 * drawing anything. A cursor starts at 130 points, moves down for a notice and by 270 more for a
 * snapshot. The row plan then splits the rows into those drawn and those left out. The same plan
 * is checked for titles that wrap, followed by the colours chosen by score and level and the
 * equality of two reports.
 */
#include "GcodeExport/RiskReport.h"
#include "GcodeExport/RiskReportLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace stratavue {
namespace {

namespace Layout = RiskReportLayout;

TEST(RiskReportLayout, RowsFitBetweenTheCursorAndTheBottomLimit)
{
    struct Case {
        const char* name;
        std::optional<double> noticeHeight;
        bool snapshot;
        std::int64_t rows;
        double firstRow;
        Layout::RowPlan plan;
    };
    // From 400 there are 19 slots of 19 points. Twenty rows do not fit, so one slot goes to the
    // overflow line: 18 drawn, 2 left out. A notice costs its height plus 8, so 130 + 12 + 8 + 270
    // = 420, where 18 slots remain.
    const Case cases[] = {
        {"no rows", std::nullopt, true, 0, 400, {0, 0}},
        {"nineteen rows all fit", std::nullopt, true, 19, 400, {19, 0}},
        {"twenty rows leave the last slot to the overflow", std::nullopt, true, 20, 400, {18, 2}},
        {"twenty-five rows", std::nullopt, true, 25, 400, {18, 7}},
        {"a 12-point notice moves the rows down", 12.0, true, 18, 420, {18, 0}},
        {"a 12-point notice, nineteen rows", 12.0, true, 19, 420, {17, 2}},
        {"an empty notice still moves the cursor", 0.0, true, 0, 408, {0, 0}},
        {"without snapshot the rows start 270 points higher", std::nullopt, false, 40, 130, {32, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double cursor = Layout::cursorAfterNotice(c.noticeHeight);
        if (c.snapshot)
            cursor = Layout::cursorAfterSnapshot(cursor);
        EXPECT_DOUBLE_EQ(cursor, c.firstRow);
        EXPECT_EQ(Layout::planRows(c.rows, cursor), c.plan);
    }
    // The overflow line of 25 rows sits in the 19th slot, 742 points below the top edge.
    EXPECT_DOUBLE_EQ(Layout::rowBaseline(400, 18), 742.0);
    // A cursor below the bottom limit gives zero slots, not a negative count, and the plan then
    // leaves out all three rows.
    EXPECT_EQ(Layout::rowSlots(800), 0);
    EXPECT_EQ(Layout::planRows(3, 800), (Layout::RowPlan{0, 3}));
}

TEST(RiskReportLayout, RowsWithWrappedTitlesTakeALinePitchMore)
{
    struct Case {
        const char* name;
        std::vector<int> lines;
        double cursor;
        Layout::RowPlan plan;
        double overflowOrEnd;
    };
    const std::vector<int> nineteenSingles(19, 1);
    std::vector<int> nineteenWithOneWrapped = nineteenSingles;
    nineteenWithOneWrapped[3] = 2;
    // A second title line adds 12.5 to the 19-point pitch. With one wrapped title, 18 rows and the
    // overflow line would need 18 * 19 + 12.5 + 19 = 373.5 of the 361 points from 400; 17 rows
    // need 354.5 and fit.
    const Case cases[] = {
        {"single lines plan as before", nineteenSingles, 400, {19, 0}, 400 + 19 * 19},
        {"one wrapped title pushes the last rows out", nineteenWithOneWrapped, 400, {17, 2}, 400 + 17 * 19 + 12.5},
        {"two wrapped rows", {2, 2}, 400, {2, 0}, 400 + 2 * 31.5},
        {"no rows", {}, 400, {0, 0}, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Layout::planRows(c.lines, c.cursor), c.plan);
        EXPECT_DOUBLE_EQ(Layout::rowBaseline(c.cursor, c.lines, c.plan.drawn), c.overflowOrEnd);
        // What is drawn, overflow line included, stays within the slots.
        const double bottom = c.cursor + Layout::rowPitch * double(Layout::rowSlots(c.cursor));
        EXPECT_LE(Layout::rowBaseline(c.cursor, c.lines, c.plan.drawn) + (c.plan.leftOut > 0 ? Layout::rowPitch : 0.0),
                  bottom);
    }
    // With single lines the two plans agree everywhere.
    for (std::int64_t rows = 0; rows < 40; ++rows) {
        // From 130 there are 33 slots, so counts up to 39 cover plans with and without an overflow
        // line.
        SCOPED_TRACE(rows);
        const std::vector<int> singles(static_cast<std::size_t>(rows), 1);
        EXPECT_EQ(Layout::planRows(singles, 130), Layout::planRows(rows, 130));
    }
}

TEST(RiskReportLayout, ScoreBandsAndLevelColours)
{
    const QColor green = QColor::fromRgbF(0.16f, 0.55f, 0.24f);
    const QColor orange = QColor::fromRgbF(0.8f, 0.47f, 0.13f);
    const QColor red = QColor::fromRgbF(0.75f, 0.2f, 0.17f);
    struct Case {
        int score;
        QColor colour;
    };
    // Both thresholds are tried on either side, 80 against 79 and 50 against 49. Scores outside 0
    // to 100 take the colour of the nearest band.
    for (const auto& c : {Case{100, green}, Case{80, green}, Case{79, orange}, Case{50, orange}, Case{49, red},
                          Case{0, red}, Case{-5, red}, Case{140, green}}) {
        SCOPED_TRACE(c.score);
        EXPECT_EQ(Layout::scoreColor(c.score), c.colour);
    }
    EXPECT_EQ(Layout::levelColor(RiskReport::Level::critical), QColor::fromRgbF(0.79f, 0.21f, 0.18f));
    EXPECT_EQ(RiskReport::level(2), RiskReport::Level::critical);
    EXPECT_EQ(RiskReport::level(3), std::nullopt);
}

TEST(RiskReport, EqualityLeavesTheOverflowFunctionOut)
{
    RiskReport a;
    a.title = QStringLiteral("part.gcode");
    a.rows = {{RiskReport::Level::warning, QStringLiteral("Pont"), QStringLiteral("Couche 3"), QStringLiteral("x")}};
    RiskReport b = a;
    b.overflow = [](std::int64_t n) { return QString::number(n); };
    EXPECT_EQ(a, b);
    // A notice that is set but empty still differs from one never set.
    b.notice = QString();
    EXPECT_NE(a, b);
}

} // namespace
} // namespace stratavue
