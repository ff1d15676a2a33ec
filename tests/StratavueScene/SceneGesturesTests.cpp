/*
 * Feeds synthetic Qt input to a widget and checks which camera actions come out. A test step is a
 * function that builds one event and sends it to the view; the gestures object attached to that
 * widget turns it into handler calls, which a recorder writes down as text so that a whole
 * sequence can be compared at once. Delivery is synchronous, so the list is complete as soon as
 * the last event is sent. Hover is reported only in the active window, so the shared view waits to
 * become active first.
 */
#include "Stratavue/Scene/SceneGestures.h"

#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace stratavue;

namespace {

// Every action the gestures call, written as text in call order.
struct Recorder {
    std::vector<std::string> calls;

    // The handlers keep a pointer to this recorder, so it must stay in place for as long as they
    // can be called.
    SceneGestures::Handlers handlers()
    {
        SceneGestures::Handlers h;
        h.onOrbit = [this](glm::vec2 d) { calls.push_back("orbit " + text(d)); };
        h.onPan = [this](glm::vec2 d) { calls.push_back("pan " + text(d)); };
        h.onZoom = [this](float s) { calls.push_back("zoom " + number(s)); };
        h.onRecenter = [this] { calls.push_back("recenter"); };
        h.onHover = [this](std::optional<QPointF> p, QSizeF size) {
            calls.push_back(p ? "hover " + number(float(p->x())) + "," + number(float(p->y())) + " in " +
                                    number(float(size.width())) + "x" + number(float(size.height()))
                              : std::string("hide"));
        };
        return h;
    }
    static std::string number(float v)
    {
        char buffer[32];
        // %g drops trailing zeros and keeps six significant digits, so 3.0f reads "3" and a tenth
        // times 12 reads "1.2" despite float rounding.
        std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
        return buffer;
    }
    static std::string text(glm::vec2 d) { return number(d.x) + "," + number(d.y); }
};

using Event = std::function<void(QWidget&)>;

// Taking an rvalue lets callers pass a temporary event. It lives until sendEvent returns, which is
// after the widget has handled it.
void send(QWidget& view, QEvent&& event) { QApplication::sendEvent(&view, &event); }

Event mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The global position is worked out on sending, since the widget is known only then.
    return [=](QWidget& view) { send(view, QMouseEvent(type, at, view.mapToGlobal(at), button, buttons, modifiers)); };
}
Event press(QPointF at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    // On a press the held buttons already include the one that went down; on a release that button
    // is gone from them.
    return mouse(QEvent::MouseButtonPress, at, button, button, m);
}
Event doubleClick(QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    return mouse(QEvent::MouseButtonDblClick, at, button, button);
}
Event release(QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    return mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}
Event drag(QPointF at, Qt::MouseButtons buttons = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    // A Qt move event names no button of its own, so the held buttons are what tells a drag from a
    // hover.
    return mouse(QEvent::MouseMove, at, Qt::NoButton, buttons, m);
}
Event hover(QPointF at) { return mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
// Precise scrolling fills the pixels and a notch wheel fills the angle, at 120 units a notch. The
// cases set one and leave the other at zero.
Event wheel(QPoint pixels, QPoint angle, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    return [=](QWidget& view) {
        send(view, QWheelEvent(QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)), pixels, angle, Qt::NoButton, m,
                               Qt::NoScrollPhase, false));
    };
}
Event pinch(qreal magnification)
{
    return [=](QWidget& view) {
        send(view,
             QNativeGestureEvent(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(10, 10),
                                 QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)), magnification, QPointF(), 1));
    };
}
Event leave()
{
    return [](QWidget& view) { send(view, QEvent(QEvent::Leave)); };
}

struct View {
    // The gestures are constructed on the widget, so it must be declared before them.
    QWidget widget;
    SceneGestures gestures{widget};
    Recorder recorder;

    View()
    {
        widget.resize(400, 300);
        widget.show();
        widget.activateWindow();
        QApplication::setActiveWindow(&widget);
        // EXPECT instead of ASSERT, because ASSERT returns from the function in a way a
        // constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
        // Set last, so that events delivered while the window is shown and activated are not
        // recorded.
        gestures.setHandlers(recorder.handlers());
    }
};

} // namespace

TEST(SceneGestures, EventsBecomeCameraActions)
{
    test::ensureApplication();
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<std::string> expected;
    };
    const Qt::KeyboardModifiers shiftAlt = Qt::ShiftModifier | Qt::AltModifier;
    // Presses, drags and scrolls record a hide first; releases add nothing. Drags are measured
    // from the previous position: (100,100) to (103,96) is 3,-4, and on to (110,96) is 7,0. One
    // zoom step is 12 scrolled points, 120 wheel units or a twelfth of magnification, so a pinch
    // of -0.25 gives -3.
    const std::vector<Case> cases{
        {"hover reports the point from the top left and the view's size",
         {hover({30, 40})},
         {"hover 30,40 in 400x300"}},
        {"leaving hides", {leave()}, {"hide"}},
        {"a plain drag orbits by the pointer's movement",
         {press({100, 100}), drag({103, 96}), drag({110, 96}), release({110, 96})},
         {"hide", "hide", "orbit 3,-4", "hide", "orbit 7,0"}},
        {"shift drag pans",
         {press({10, 10}), drag({15, 12}, Qt::LeftButton, Qt::ShiftModifier)},
         {"hide", "hide", "pan 5,2"}},
        {"alt drag pans",
         {press({10, 10}), drag({8, 10}, Qt::LeftButton, Qt::AltModifier)},
         {"hide", "hide", "pan -2,0"}},
        {"shift and alt together pan",
         {press({10, 10}), drag({11, 11}, Qt::LeftButton, shiftAlt)},
         {"hide", "hide", "pan 1,1"}},
        {"a right drag pans without modifiers",
         {press({10, 10}, Qt::RightButton), drag({14, 10}, Qt::RightButton)},
         {"hide", "hide", "pan 4,0"}},
        {"a middle drag pans",
         {press({10, 10}, Qt::MiddleButton), drag({10, 16}, Qt::MiddleButton)},
         {"hide", "hide", "pan 0,6"}},
        {"a double click recentres once, at its second click",
         {press({5, 5}), release({5, 5}), doubleClick({5, 5}), release({5, 5})},
         {"hide", "hide", "recenter"}},
        {"a triple click recentres only at the second click",
         {press({5, 5}), release({5, 5}), doubleClick({5, 5}), release({5, 5}), press({5, 5}), release({5, 5})},
         {"hide", "hide", "recenter", "hide"}},
        {"a right double click does not recentre", {doubleClick({5, 5}, Qt::RightButton)}, {"hide"}},
        {"precise scrolling: 12 points a step", {wheel({0, 36}, {0, 0})}, {"hide", "zoom 3"}},
        {"notch wheel: one step a notch", {wheel({0, 0}, {0, 240})}, {"hide", "zoom 2"}},
        {"notch wheel towards the user zooms out", {wheel({0, 0}, {0, -120})}, {"hide", "zoom -1"}},
        {"without shift the horizontal scroll is ignored", {wheel({30, 0}, {0, 0})}, {"hide", "zoom 0"}},
        {"shift with precise scrolling pans by its points",
         {wheel({6, -9}, {0, 0}, Qt::ShiftModifier)},
         {"hide", "pan 6,-9"}},
        {"shift with a notch wheel pans 12 points a notch",
         {wheel({0, 0}, {120, -240}, Qt::ShiftModifier)},
         {"hide", "pan 12,-24"}},
        {"pinching in zooms out", {pinch(-0.25)}, {"hide", "zoom -3"}},
        {"pinching out a tenth is 1.2 steps", {pinch(0.1)}, {"hide", "zoom 1.2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view for each case keeps a held button or last position from carrying over.
        View view;
        for (const Event& event : c.events)
            event(view.widget);
        EXPECT_EQ(view.recorder.calls, c.expected);
    }
}

TEST(SceneGestures, NothingHappensBeforeHandlersAreSet)
{
    test::ensureApplication();
    QWidget widget;
    widget.resize(200, 200);
    SceneGestures gestures(widget);
    // Without mouse tracking Qt sends moves only while a button is down, and hover would not
    // arrive.
    EXPECT_TRUE(widget.hasMouseTracking());
    for (const Event& event : {press({1, 1}), drag({5, 5}), wheel({0, 12}, {}), doubleClick({1, 1}), pinch(0.5)})
        event(widget); // no handler to call: nothing breaks
    Recorder recorder;
    gestures.setHandlers(recorder.handlers());
    press({2, 3})(widget);
    // The one hide is from the press after setHandlers; the earlier events are not stored and
    // replayed.
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"hide"});
}

TEST(SceneGestures, HoverOnlyInTheActiveWindowWhileDragsStillWork)
{
    test::ensureApplication();
    View view;
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // The view made itself active when constructed, so the test means something only once the
    // other window has taken over.
    ASSERT_FALSE(view.widget.isActiveWindow());

    hover({50, 60})(view.widget);
    // An inactive window's hover is dropped altogether, without even a hide.
    EXPECT_TRUE(view.recorder.calls.empty());
    press({50, 60})(view.widget);
    drag({52, 60})(view.widget);
    EXPECT_EQ(view.recorder.calls, (std::vector<std::string>{"hide", "hide", "orbit 2,0"}));
}
