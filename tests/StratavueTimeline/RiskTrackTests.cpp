/*
 * Checks how a risk lane places its marks, which mark a click picks, and what the lane tells
 * assistive technology. The tracks are never shown, so their geometry follows an explicit resize
 * and clicks are sent straight to the widget. Results are read back through the geometry getters,
 * the accessibility interface and the markerSelected signal, whose first argument is the position
 * of the chosen marker.
 */
#include "Stratavue/Timeline/RiskTrack.h"

#include "tests/StratavuePlayer/PlayerTestSupport.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace stratavue;

namespace {

TimelineMarker marker(double position, Severity severity, const char* title)
{
    return TimelineMarker{Uuid::random(), position, severity, QString::fromUtf8(title)};
}

// Sends a press and a release at the same point. sendEvent delivers synchronously, so a signal spy
// can be read as soon as this returns.
void click(RiskTrack& track, QPointF point)
{
    QMouseEvent press(QEvent::MouseButtonPress, point, track.mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&track, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, track.mapToGlobal(point), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&track, &release);
}

TEST(RiskTrack, MarksSitTenPointsInFromEachEndOfTheLane)
{
    test::ensureApplication();
    RiskTrack track(QStringLiteral("bracket.gcode"),
                    {marker(0, Severity::warning, "a"), marker(1, Severity::critical, "b")});
    track.resize(142 + 220, 20);
    const QRectF lane = track.laneRect();
    EXPECT_DOUBLE_EQ(lane.left(), 142);
    EXPECT_DOUBLE_EQ(lane.width(), 220);
    EXPECT_DOUBLE_EQ(lane.height(), 12);
    // The usable width is 220 - 2 * 10 = 200, so position p lands at 152 + 200 * p: 0.5 gives 252
    // and -0.1 gives 132.
    EXPECT_DOUBLE_EQ(track.markerX(0), 152);
    EXPECT_DOUBLE_EQ(track.markerX(1), 142 + 210);
    EXPECT_DOUBLE_EQ(track.markerX(0.5), 142 + 10 + 100);
    // Outside 0 … 1: beyond the line, unclamped.
    EXPECT_DOUBLE_EQ(track.markerX(-0.1), 152 - 20);

    // A lane 15 points wide keeps one point of usable width.
    track.resize(142 + 15, 20);
    // 15 - 20 is negative; without the one-point minimum, position 1 would land to the left of
    // position 0.
    EXPECT_DOUBLE_EQ(track.markerX(0), 152);
    EXPECT_DOUBLE_EQ(track.markerX(1), 153);
}

TEST(RiskTrack, ClickAnywhereInTheTwelvePointAreaSelectsTheTopmostMark)
{
    test::ensureApplication();
    RiskTrack track(QStringLiteral("lane"),
                    {marker(0.5, Severity::warning, "under"), marker(0.5, Severity::critical, "over"),
                     marker(0.9, Severity::warning, "other")});
    // Tell the two overlapping markers apart by their positions: move the later one a hair.
    std::vector<TimelineMarker> markers = track.markers();
    // 1e-9 of 200 usable points leaves the hit areas practically identical, yet the emitted
    // position still tells which marker was chosen.
    markers[1].position = 0.5 + 1e-9;
    track.setMarkers(markers);
    track.resize(142 + 220, 20);
    QSignalSpy chosen(&track, &RiskTrack::markerSelected);
    const double y = track.laneRect().center().y();

    struct Case {
        const char* name;
        double dx;
        bool selects;
    };
    const Case cases[] = {
        {"on the tick", 0, true},
        {"5.9 points to the right", 5.9, true},
        {"5.9 points to the left", -5.9, true},
        {"beyond the hit area", 6.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chosen.clear();
        click(track, QPointF(track.markerX(0.5) + c.dx, y));
        ASSERT_EQ(chosen.count(), c.selects ? 1 : 0);
        if (c.selects) {
            EXPECT_DOUBLE_EQ(chosen.at(0).at(0).toDouble(), 0.5 + 1e-9) << "the later marker is on top";
        }
    }
    // Above the 9-point mark: nothing.
    chosen.clear();
    // A 9-point mark centred on y reaches 4.5 points up, so 5 is just outside it, though still
    // inside the lane, which reaches 6.
    click(track, QPointF(track.markerX(0.9), y - 5));
    EXPECT_EQ(chosen.count(), 0);
}

TEST(RiskTrack, AccessibilityCountsRisksAndOffersOneActionEach)
{
    test::ensureApplication();
    RiskTrack track(QStringLiteral("gauche.gcode"), {});
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&track);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("0 risque signalé"));
    EXPECT_EQ(access->text(QAccessible::Value), QStringLiteral("gauche.gcode"));
    ASSERT_NE(access->actionInterface(), nullptr);
    EXPECT_TRUE(access->actionInterface()->actionNames().isEmpty());

    track.setMarkers({marker(0.25, Severity::warning, "Pont"), marker(0.75, Severity::critical, "Pont")});
    QSignalSpy chosen(&track, &RiskTrack::markerSelected);
    EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("2 risques signalés"));
    const QStringList actions = access->actionInterface()->actionNames();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(access->actionInterface()->localizedActionName(actions[0]), QStringLiteral("Pont"));
    // Both markers have the title Pont, so the action name has to identify the marker, not its
    // localized text.
    access->actionInterface()->doAction(actions[1]);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_DOUBLE_EQ(chosen.at(0).at(0).toDouble(), 0.75);
}

} // namespace
