/*
 * Checks the timeline slider from its arithmetic up to the finished widget. The first tests call
 * the geometry functions with tables of numbers: knob travel, fine scrubbing, layer index, ticks
 * and bubble edges. The later ones mainly drive a real slider in a shown window through
 * SliderFixture, which sends mouse and key events synchronously and feeds edited positions back
 * with setPosition, as a host would. Outcomes are read from the position, the bubble, two signal
 * spies, the accessibility interface and rendered images. The fixture starts with five layers, so
 * a uniform layer index is fraction * 4, rounded.
 */
#include "Stratavue/Analysis/RiskPresentation.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Timeline/TimelineGeometry.h"
#include "Stratavue/Timeline/TimelineHoverBubble.h"
#include "Stratavue/Timeline/TimelineKeyboardAccess.h"
#include "Stratavue/Timeline/TimelineRiskMarks.h"
#include "Stratavue/Timeline/TimelineSlider.h"
#include "Stratavue/Timeline/TimelineStrings.h"

#include "tests/StratavuePlayer/PlayerTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <vector>

using namespace stratavue;
namespace geometry = stratavue::TimelineGeometry;

namespace {

// The knob centre travels from 9 points inside one end to 9 points inside the other, so the track
// is width - 18, but at least 1 so that it can be divided by. For 300 points that is 282, and x =
// 150 gives (150 - 9) / 282 = 0.5. Fractions are clamped to 0 … 1: with no width at all, x = 100
// gives 91 / 1, held at 1.
TEST(TimelineGeometry, TrackWidthAndFractions)
{
    struct Case {
        const char* name;
        double width;
        double x;
        double trackWidth;
        double fraction;
    };
    const Case cases[] = {
        {"at the knob centre of 0", 300, 9, 282, 0.0},
        {"before the first knob centre", 300, 2, 282, 0.0},
        {"middle", 300, 150, 282, 0.5},
        {"at the knob centre of 1", 300, 291, 282, 1.0},
        {"past the end", 300, 320, 282, 1.0},
        {"19 points keep one point of track", 19, 9.5, 1, 0.5},
        {"narrower than the knob", 12, 9.5, 1, 0.5},
        {"no width at all", 0, 100, 1, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(geometry::trackWidth(c.width), c.trackWidth);
        EXPECT_DOUBLE_EQ(geometry::fractionAt(c.x, geometry::trackWidth(c.width)), c.fraction);
    }
    // Press to position and back: the knob centre of the pressed fraction lies under the pointer.
    for (double x : {9.0, 40.5, 150.0, 291.0}) {
        SCOPED_TRACE(x);
        EXPECT_DOUBLE_EQ(geometry::knobCentre(geometry::fractionAt(x, 282), 282), x);
    }
    // A host position outside 0 … 1 is drawn past the track.
    EXPECT_DOUBLE_EQ(geometry::knobCentre(1.5, 282), 432);
    EXPECT_DOUBLE_EQ(geometry::knobCentre(-0.5, 282), -132);
}

// The position is origin + dx / track * factor, clamped to 0 … 1. The factor stays 1 up to 24
// points off the track and is 24 / |dy| beyond that: 30 gives 0.8, 48 gives 0.5. A full track of
// travel at 240 points therefore moves 0.5 only to 0.6.
TEST(TimelineGeometry, FineScrubFromTheTotalTranslation)
{
    struct Case {
        const char* name;
        double origin;
        double dx;
        double dy;
        double factor;
        double position;
    };
    const double t = 282;
    const Case cases[] = {
        {"on the track", 0.25, t / 4, 0, 1.0, 0.5},
        {"exactly 24 above keeps full speed", 0.25, t / 4, -24, 1.0, 0.5},
        {"exactly 24 below keeps full speed", 0.25, t / 4, 24, 1.0, 0.5},
        {"48 away halves the travel", 0.25, t, 48, 0.5, 0.75},
        {"48 above halves it too", 0.25, t, -48, 0.5, 0.75},
        {"240 away: a tenth", 0.5, t, 240, 0.1, 0.6},
        {"backwards at half speed", 0.5, -t / 2, 48, 0.5, 0.25},
        {"clamped at the end", 0.9, t, 0, 1.0, 1.0},
        {"clamped at the start", 0.1, -t, 30, 0.8, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(geometry::fineFactor(c.dy), c.factor);
        EXPECT_NEAR(geometry::dragPosition(c.origin, c.dx, c.dy, t), c.position, 1e-12);
    }
}

// The uniform index is fraction * (layers - 1), with halves rounded away from zero. A NaN needs
// its own answer, 0, because converting it to an int is undefined in C++. A key step is 1 /
// (layers - 1), and 1 below two layers, where that division would fail or turn negative.
TEST(TimelineGeometry, LayerIndexAndKeySteps)
{
    struct Case {
        const char* name;
        double fraction;
        int layers;
        int index;
        double step;
    };
    const Case cases[] = {
        {"2.5 rounds away from zero", 0.625, 5, 3, 0.25},
        {"1.5 rounds to 2", 0.375, 5, 2, 0.25},
        {"start", 0.0, 5, 0, 0.25},
        {"end", 1.0, 5, 4, 0.25},
        {"no layers", 0.7, 0, 0, 1.0},
        {"one layer", 0.7, 1, 0, 1.0},
        {"two layers", 0.5, 2, 1, 1.0},
        {"not a number", std::nan(""), 5, 0, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(geometry::uniformLayerIndex(c.fraction, c.layers), c.index);
        EXPECT_DOUBLE_EQ(geometry::keyStep(c.layers), c.step);
    }
    // Steps add a fixed amount; they do not snap to layer boundaries.
    EXPECT_DOUBLE_EQ(geometry::steppedPosition(0.125, 0.25, 1), 0.375);
    EXPECT_DOUBLE_EQ(geometry::steppedPosition(0.125, 0.25, -1), 0.0);
    EXPECT_DOUBLE_EQ(geometry::steppedPosition(1.0, 0.25, 1), 1.0);
}

// Tick i sits at 9 + i * track / (count - 1), along the same span as the knob centre: eleven ticks
// on 300 points are 282 / 10 = 28.2 apart. A single tick has no interval to divide and goes to 9.
// On 10 points the track is held at 1, so three ticks share 9 … 10.
TEST(TimelineGeometry, TickOffsets)
{
    struct Case {
        const char* name;
        int count;
        double width;
        std::vector<double> lefts;
    };
    const Case cases[] = {
        {"one tick at the knob centre of 0", 1, 300, {9}},
        {"two ticks at both ends", 2, 300, {9, 291}},
        {"eleven ticks at every tenth", 11, 300, {9, 37.2, 65.4, 93.6, 121.8, 150, 178.2, 206.4, 234.6, 262.8, 291}},
        {"narrow strip", 3, 10, {9, 9.5, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.count; ++i)
            EXPECT_NEAR(geometry::tickLeft(i, c.count, c.width), c.lefts[static_cast<std::size_t>(i)], 1e-9) << i;
    }
}

// The bubble is centred on the knob, then limited to an overhang of 8 points: at the start 9 - 20
// = -11 becomes -8, at the end 291 - 20 = 271 becomes 300 + 8 - 40 = 268. When both limits cannot
// hold, the right-hand one wins: 308 - 400 = -92. The narrow slider has a track of 1, which counts
// as 19 points of width, giving 19 + 8 - 40 = -13.
TEST(TimelineGeometry, BubbleEdges)
{
    struct Case {
        const char* name;
        double bubbleWidth;
        double fraction;
        double sliderWidth;
        double left;
    };
    const Case cases[] = {
        {"fraction 0 overhangs the start by 8", 40, 0, 300, -8},
        {"fraction 1 overhangs the end by 8", 40, 1, 300, 268},
        {"centred in the middle", 40, 0.5, 300, 130},
        {"wider than the slider plus 16: the right-hand limit wins", 400, 0.5, 300, -92},
        {"narrow slider: the right-hand limit wins", 40, 0.5, 10, -13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(geometry::bubbleLeft(c.bubbleWidth, c.fraction, geometry::trackWidth(c.sliderWidth)), c.left);
    }
}

// --- The widget ------------------------------------------------------------------------------

TimelineMarker marker(double position, Severity severity, const char* title)
{
    return TimelineMarker{Uuid::random(), position, severity, QString::fromUtf8(title)};
}

// A slider 300 points wide inside a window, with a bubble text naming the layer index.
struct ApplicationFirst {
    ApplicationFirst() { test::ensureApplication(); }
};

// Member order matters: application comes first because a QWidget needs a QApplication, and slider
// precedes the spies because they connect to it in the initializer list. The slider is created
// without a parent; adding it to the layout makes it a child of window, which then deletes it.
struct SliderFixture {
    ApplicationFirst application;
    QWidget window;
    TimelineSlider* slider;
    QSignalSpy edits;
    QSignalSpy selections;

    SliderFixture()
        : slider(new TimelineSlider), edits(slider, &TimelineSlider::positionEdited),
          selections(slider, &TimelineSlider::riskSelected)
    {
        auto* layout = new QVBoxLayout(&window);
        // Margins of 20 at each side of a 340-point window leave the slider 300 points; the 60
        // above leave room for the bubble, which floats 30 points over the frame.
        layout->setContentsMargins(20, 60, 20, 20);
        layout->addWidget(slider);
        window.resize(340, 160);
        window.show();
        QCoreApplication::processEvents();
        slider->setLayerCount(5);
        slider->setHoverLabel([](int index) { return QStringLiteral("layer %1").arg(index); });
        // The host stores what the slider writes and hands it back, as a binding does.
        QObject::connect(slider, &TimelineSlider::positionEdited, slider, &TimelineSlider::setPosition);
    }

    double centreY() const { return slider->frameRect().center().y(); }
    QPointF at(double x, double dy = 0) const { return QPointF(x, centreY() + dy); }

    // The point is in slider coordinates. A mouse move has NoButton as its own button, so the held
    // buttons are what tell a drag from a hover.
    void mouse(QEvent::Type type, QPointF point, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, point, slider->mapToGlobal(point), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &event);
    }
    void press(QPointF point) { mouse(QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton); }
    void drag(QPointF point) { mouse(QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF point) { mouse(QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton); }
    void hover(QPointF point) { mouse(QEvent::MouseMove, point, Qt::NoButton, Qt::NoButton); }

    bool key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        // A QKeyEvent starts out accepted; with the flag cleared, a true result means that a
        // handler claimed the key.
        event.setAccepted(false);
        QCoreApplication::sendEvent(slider, &event);
        return event.isAccepted();
    }

    // The bubble pointer may be null, which reads as empty text, the same as a bubble with nothing
    // to show.
    QString bubbleText() const { return slider->bubble() ? slider->bubble()->text() : QString(); }
};

TEST(TimelineSlider, PressWithoutMovementPutsTheKnobUnderThePointer)
{
    SliderFixture f;
    ASSERT_EQ(f.slider->width(), 300);
    f.press(f.at(150));
    EXPECT_DOUBLE_EQ(f.slider->position(), 0.5);
    ASSERT_EQ(f.edits.count(), 1);
    EXPECT_DOUBLE_EQ(f.edits.at(0).at(0).toDouble(), 0.5);
    EXPECT_TRUE(f.slider->isDragging());
    // 0.5 of five layers is index 2; the bubble stays for it until release.
    EXPECT_EQ(f.bubbleText(), QStringLiteral("layer 2"));
    f.release(f.at(150));
    EXPECT_FALSE(f.slider->isDragging());
    EXPECT_DOUBLE_EQ(f.slider->position(), 0.5);

    // x = 3 lies before the first knob centre at 9 and x = 295 past the last at 291, so both
    // presses clamp to an end.
    f.press(f.at(3));
    EXPECT_DOUBLE_EQ(f.slider->position(), 0.0);
    f.release(f.at(3));
    f.press(f.at(295));
    EXPECT_DOUBLE_EQ(f.slider->position(), 1.0);
    f.release(f.at(295));
}

// Positions follow from the press origin and the total offset, at the factor for the current
// vertical distance. From 0.25, a full track at 48 points gives 0.25 + 0.5 = 0.75, and half a
// track at 240 gives 0.25 + 0.05 = 0.30. Summing the moves one by one would leave the knob
// elsewhere after the trip away and back.
TEST(TimelineSlider, DragSlowsDownAwayFromTheTrackWithoutAccumulating)
{
    SliderFixture f;
    const double t = f.slider->trackWidth();
    f.press(f.at(9 + 0.25 * t));
    ASSERT_DOUBLE_EQ(f.slider->position(), 0.25);

    f.drag(f.at(9 + 0.25 * t + t, 48));
    EXPECT_DOUBLE_EQ(f.slider->fineFactor(), 0.5);
    EXPECT_DOUBLE_EQ(f.slider->position(), 0.75);

    f.drag(f.at(9 + 0.25 * t + t / 4, 24));
    EXPECT_DOUBLE_EQ(f.slider->fineFactor(), 1.0);
    EXPECT_DOUBLE_EQ(f.slider->position(), 0.5);

    // Far away and back: the knob follows the current offset at the current factor.
    f.drag(f.at(9 + 0.25 * t + t / 2, -240));
    EXPECT_NEAR(f.slider->position(), 0.30, 1e-12);
    f.drag(f.at(9 + 0.25 * t + t / 2, 0));
    EXPECT_DOUBLE_EQ(f.slider->position(), 0.75);
    // The bubble follows the knob while dragging: 0.75 of five layers is index 3.
    EXPECT_EQ(f.bubbleText(), QStringLiteral("layer 3"));

    f.release(f.at(9 + 0.25 * t + t / 2, 0));
    EXPECT_DOUBLE_EQ(f.slider->fineFactor(), 1.0);
    EXPECT_FALSE(f.slider->isDragging());
    EXPECT_DOUBLE_EQ(f.slider->position(), 0.75);
}

TEST(TimelineSlider, HoverNamesThePointersLayerAgainAfterADrag)
{
    SliderFixture f;
    f.hover(f.at(9));
    EXPECT_EQ(f.bubbleText(), QStringLiteral("layer 0"));
    EXPECT_EQ(f.edits.count(), 0) << "hovering never moves the knob";

    f.press(f.at(291));
    f.drag(f.at(9, 100));
    f.release(f.at(9, 100));
    // Released far below the track: no hover, no bubble.
    EXPECT_EQ(f.bubbleText(), QString());
    // 0.625 * 4 = 2.5 rounds to layer 3.
    f.hover(f.at(9 + 0.625 * f.slider->trackWidth()));
    EXPECT_EQ(f.bubbleText(), QStringLiteral("layer 3"));

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(f.slider, &leave);
    EXPECT_EQ(f.bubbleText(), QString());
}

TEST(TimelineSlider, BubbleFloatsOverTheWindowWherePlaced)
{
    SliderFixture f;
    f.slider->setHoverLabel([](int) { return QStringLiteral("Couche 1/240 · Z 0,2 mm"); });
    f.hover(f.at(9));
    TimelineHoverBubble* bubble = f.slider->bubble();
    ASSERT_NE(bubble, nullptr);
    // Qt clips a child widget to its parent, so the bubble has to belong to the window; as a child
    // of the slider it could not overhang the ends.
    EXPECT_EQ(bubble->parentWidget(), &f.window);
    EXPECT_TRUE(bubble->isVisible());
    const QPoint frameTop = f.slider->mapTo(&f.window, f.slider->frameRect().topLeft().toPoint());
    EXPECT_EQ(bubble->y(), frameTop.y() - 30);
    EXPECT_EQ(bubble->x(), frameTop.x() - 8) << "fraction 0 overhangs by 8 points";
    EXPECT_DOUBLE_EQ(bubble->leftInSlider(), -8);

    f.hover(f.at(291));
    EXPECT_EQ(bubble->x() + bubble->width(), frameTop.x() + 300 + 8);

    // An empty text shows no bubble.
    f.slider->setHoverLabel([](int) { return QString(); });
    f.hover(f.at(150));
    EXPECT_EQ(bubble->text(), QString());
}

// The press decides what the gesture is: on a mark it can only end as a tap or as nothing,
// elsewhere it edits the position at once. The knob starts at 0.1, away from the marks, so an
// unwanted move would show.
TEST(TimelineSlider, TapOnAMarkWinsOverTheDragAndNeverMovesTheKnob)
{
    SliderFixture f;
    f.slider->setPosition(0.1);
    f.slider->setRisks({marker(0.5, Severity::warning, "Surplomb"), marker(0.5, Severity::critical, "Pont"),
                        marker(0.8, Severity::warning, "Îlot")});
    const double t = f.slider->trackWidth();
    // 5 points of hit padding on each side of a 2-point mark.
    f.press(f.at(9 + 0.5 * t + 5.5));
    f.release(f.at(9 + 0.5 * t + 5.5));
    ASSERT_EQ(f.selections.count(), 1);
    EXPECT_DOUBLE_EQ(f.selections.at(0).at(0).toDouble(), 0.5);
    EXPECT_EQ(f.edits.count(), 0);
    EXPECT_DOUBLE_EQ(f.slider->position(), 0.1);

    // The later of two overlapping marks receives the tap: here both share 0.5, so check by
    // moving the later one a little to the right and tapping where both overlap.
    f.slider->setRisks({marker(0.5, Severity::warning, "first"), marker(0.5 + 4 / t, Severity::critical, "later")});
    f.selections.clear();
    // This point is 2 points right of the first mark and 2 points left of the later one, so both
    // hit areas contain it.
    f.press(f.at(9 + 0.5 * t + 2));
    f.release(f.at(9 + 0.5 * t + 2));
    ASSERT_EQ(f.selections.count(), 1);
    EXPECT_DOUBLE_EQ(f.selections.at(0).at(0).toDouble(), 0.5 + 4 / t);

    // Pressed on a mark and released elsewhere: nothing happens.
    f.selections.clear();
    f.press(f.at(9 + 0.5 * t));
    f.drag(f.at(9 + 0.7 * t));
    f.release(f.at(9 + 0.7 * t));
    EXPECT_EQ(f.selections.count(), 0);
    EXPECT_EQ(f.edits.count(), 0);
    EXPECT_DOUBLE_EQ(f.slider->position(), 0.1);

    // Beside the hit area the press is an ordinary press.
    f.press(f.at(9 + 0.8 * t + 7));
    f.release(f.at(9 + 0.8 * t + 7));
    EXPECT_EQ(f.selections.count(), 0);
    // The knob goes to the pointer, not to the nearby mark: 0.8 + 7 / 282 is about 0.825.
    EXPECT_NEAR(f.slider->position(), 0.8 + 7 / t, 1e-12);
}

// Marks are drawn in ascending severity: a warning listed after a critical at the same layer
// never hides it, neither in the picture nor for a tap; equal severities keep their order.
TEST(TimelineRiskMarks, DrawnInAscendingSeverity)
{
    test::ensureApplication();
    struct Case {
        const char* name;
        std::vector<Severity> severities; // all at the same place
        // Indices into the list as given, bottom mark first.
        std::vector<std::size_t> order;
    };
    // In the mixed case the info at 2 is drawn first, the warnings at 1 and 3 follow in list
    // order, and the critical at 0 ends on top. An unstable sort could swap 1 and 3.
    const std::vector<Case> cases{
        {"critical listed first", {Severity::critical, Severity::warning}, {1, 0}},
        {"mixed", {Severity::critical, Severity::warning, Severity::info, Severity::warning}, {2, 1, 3, 0}},
        {"equal severities keep their order", {Severity::warning, Severity::warning}, {0, 1}},
        {"already ascending", {Severity::info, Severity::critical}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TimelineMarker> markers;
        for (const Severity severity : c.severities)
            markers.push_back(marker(0.5, severity, "risk"));
        const TimelineRiskMarks marks(markers, {10, 100, 10, 12});
        EXPECT_EQ(marks.drawingOrder(), c.order);
        // markerAt answers with an index into the original list, not a rank in the drawing order.
        EXPECT_EQ(marks.markerAt(QPointF(60, 10)), c.order.back()) << "the mark on top takes the tap";
        QImage picture(120, 20, QImage::Format_ARGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        marks.paint(painter);
        painter.end();
        EXPECT_EQ(picture.pixelColor(60, 10), RiskPresentation::tint(markers[c.order.back()].severity));
    }
}

// A mark sits on the boundary where its layer starts: anywhere over its hit area, the bubble
// stands at the mark and names the risk's layer, not the layer before it.
TEST(TimelineSlider, TheBubbleOverARiskMarkNamesTheRisksLayer)
{
    SliderFixture f;
    // Five layers of equal time: layer k starts at k / 5.
    f.slider->setLayerLocator([](double fraction) { return std::clamp(static_cast<int>(fraction * 5), 0, 4); });
    TimelineMarker located = marker(0.6, Severity::warning, "Surplomb");
    // This marker carries its layer itself. The other case leaves the field as marker() built it,
    // so the layer has to come from the locator: 0.6 * 5 = 3.
    located.layer = 3;
    const double t = f.slider->trackWidth();
    struct Case {
        const char* name;
        TimelineMarker mark;
    };
    for (const Case& c :
         {Case{"with its layer", located}, Case{"by its position", marker(0.6, Severity::warning, "Pont")}}) {
        SCOPED_TRACE(c.name);
        f.slider->setRisks({c.mark});
        // 4 points left of the mark the pointer's own fraction is about 0.586, which the locator
        // puts in layer 2. The mark's hit area overrides that, so the bubble names layer 3 and
        // stands at exactly 0.6.
        f.hover(f.at(9 + 0.6 * t - 4));
        EXPECT_EQ(f.bubbleText(), QStringLiteral("layer 3"));
        EXPECT_EQ(f.slider->bubbleFraction(), std::optional<double>(0.6));
        // Beside the mark, the pointer's own layer.
        f.hover(f.at(9 + 0.6 * t - 12));
        EXPECT_EQ(f.bubbleText(), QStringLiteral("layer 2"));
    }
}

// With reduced motion the bubble is there at once, and gone at once.
TEST(TimelineSlider, ReducedMotionShowsTheBubbleWithoutFading)
{
    SliderFixture f;
    f.slider->setReducesMotion(true);
    f.hover(f.at(9 + 0.5 * f.slider->trackWidth()));
    ASSERT_NE(f.slider->bubble(), nullptr);
    EXPECT_TRUE(f.slider->bubble()->reducesMotion());
    // No events are processed between the hover and this check, so a running fade would not have
    // reached 1 yet. The same goes for the leave below.
    EXPECT_EQ(f.slider->bubble()->opacity(), 1.0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(f.slider, &leave);
    EXPECT_EQ(f.slider->bubble()->opacity(), 0.0);
    EXPECT_TRUE(f.slider->bubble()->isHidden());
}

// With five layers a step is 0.25: right takes 0.125 to 0.375, then two steps left give 0.125 and
// a clamped 0. A key that is not accepted travels on to the parent widget, so the arrows must be
// accepted even when the knob cannot move, or they could act elsewhere.
TEST(TimelineSlider, ArrowKeysStepAndAreConsumedAtTheEnds)
{
    SliderFixture f;
    f.slider->setPosition(0.125);
    EXPECT_TRUE(f.key(Qt::Key_Right));
    EXPECT_DOUBLE_EQ(f.slider->position(), 0.375);
    EXPECT_TRUE(f.key(Qt::Key_Left));
    EXPECT_TRUE(f.key(Qt::Key_Left));
    EXPECT_DOUBLE_EQ(f.slider->position(), 0.0);
    EXPECT_TRUE(f.key(Qt::Key_Left)) << "consumed at the start too";
    EXPECT_DOUBLE_EQ(f.slider->position(), 0.0);
    f.slider->setPosition(1.0);
    EXPECT_TRUE(f.key(Qt::Key_Right)) << "consumed at the end too";
    EXPECT_DOUBLE_EQ(f.slider->position(), 1.0);
    EXPECT_FALSE(f.key(Qt::Key_Up));
    EXPECT_FALSE(f.key(Qt::Key_Space));

    f.slider->setLayerCount(1);
    f.slider->setPosition(0.5);
    f.key(Qt::Key_Left);
    EXPECT_DOUBLE_EQ(f.slider->position(), 0.0) << "one layer: a step of 1";
}

// Comparing rendered images leaves open how focus is drawn, as long as it changes the picture. A
// widget has focus only in the active window, hence the activation; clearing focus first gives a
// plain picture to compare with.
TEST(TimelineSlider, FocusIsVisible)
{
    SliderFixture f;
    f.slider->setPosition(0.5);
    f.window.activateWindow();
    QApplication::setActiveWindow(&f.window);
    f.slider->clearFocus();
    QCoreApplication::processEvents();
    const QImage plain = f.slider->grab().toImage();
    f.slider->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(f.slider->hasFocus());
    EXPECT_NE(f.slider->grab().toImage(), plain);
    EXPECT_EQ(f.slider->focusPolicy(), Qt::StrongFocus);
}

TEST(TimelineSlider, AccessibilityLabelValueAndActions)
{
    SliderFixture f;
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(f.slider);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::Slider);
    EXPECT_EQ(access->text(QAccessible::Name), AppStrings::timelineAccessibilityLabel());
    EXPECT_EQ(access->childCount(), 0);

    f.slider->setPosition(0.625);
    EXPECT_EQ(access->text(QAccessible::Value), QStringLiteral("Couche 4 / 5"));
    QAccessibleActionInterface* actions = access->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames().size(), 3) << "increase, decrease and focus only, without markers";

    // The actions use the same step as the arrow keys: 0.625 + 0.25 = 0.875, then two steps down
    // to 0.375.
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(f.slider->position(), 0.875);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(f.slider->position(), 0.375);
    ASSERT_NE(access->valueInterface(), nullptr);
    EXPECT_DOUBLE_EQ(access->valueInterface()->minimumStepSize().toDouble(), 0.25);

    f.slider->setRisks({marker(0.2, Severity::warning, "Surplomb"), marker(0.6, Severity::critical, "Surplomb")});
    EXPECT_EQ(access->text(QAccessible::Name),
              AppStrings::timelineAccessibilityLabel() + QStringLiteral(", 2 risques signalés"));
    QStringList riskActions;
    // Risk actions are listed beside the standard ones and told apart by their prefix. Titles can
    // repeat, so the names must differ even where the localized texts are equal.
    for (const QString& name : actions->actionNames()) {
        if (name.startsWith(QStringLiteral("risk:")))
            riskActions << name;
    }
    ASSERT_EQ(riskActions.size(), 2);
    EXPECT_EQ(actions->localizedActionName(riskActions[0]), QStringLiteral("Surplomb"));
    EXPECT_EQ(actions->localizedActionName(riskActions[1]), QStringLiteral("Surplomb"));
    // Triggered in reverse order, so the reported positions show that each name leads to its own
    // marker.
    actions->doAction(riskActions[1]);
    actions->doAction(riskActions[0]);
    ASSERT_EQ(f.selections.count(), 2);
    EXPECT_DOUBLE_EQ(f.selections.at(0).at(0).toDouble(), 0.6);
    EXPECT_DOUBLE_EQ(f.selections.at(1).at(0).toDouble(), 0.2);

    f.slider->setLayerCount(0);
    // With no layers the index falls back to 0, and the spoken number counts from 1.
    EXPECT_EQ(access->text(QAccessible::Value), QStringLiteral("Couche 1 / 0"));
}

TEST(TimelineSlider, LayerLocatorNamesTheShownLayer)
{
    SliderFixture f;
    // Layers of unequal times: the host says which layer a fraction shows.
    f.slider->setLayerLocator([](double fraction) { return fraction < 0.9 ? 0 : 4; });
    f.press(f.at(9 + 0.6 * f.slider->trackWidth()));
    // Uniform rounding would give 0.6 * 4 = 2.4, layer 2, but the locator takes precedence. The
    // accessible value below must follow it too, so that the bubble and a screen reader agree.
    EXPECT_EQ(f.bubbleText(), QStringLiteral("layer 0"));
    f.release(f.at(9 + 0.6 * f.slider->trackWidth()));
    EXPECT_EQ(f.slider->accessibleValue(), QStringLiteral("Couche 1 / 5"));
}

TEST(TimelineSlider, NarrowSliderUsesOnePointOfTrack)
{
    test::ensureApplication();
    TimelineSlider slider;
    slider.resize(12, slider.height());
    // 12 - 18 is negative, so the one-point minimum applies.
    EXPECT_DOUBLE_EQ(slider.trackWidth(), 1.0);
    // grab() renders the slider without showing it, so this position, far past the end, really
    // goes through the paint code.
    slider.setPosition(2.0);
    // Painting a position outside 0 … 1 and a narrow track must not fail.
    EXPECT_FALSE(slider.grab().isNull());
}

} // namespace
