/*
 * Drives a transport bar over a live PlaybackViewModel and checks the link in both directions:
 * moving the model changes the readouts and the slider, and clicks, keys and menu choices change
 * the model. Many tests use a four-layer print with unequal layer times, so that a layer found by
 * spreading layers evenly gives a wrong answer. A new model stands at the end of its print, so
 * tests that need another place move it first. Marker choices and the stop switch are signalled to
 * the host instead of acting on the playback. Tests that compare formatted text fix the default
 * locale for their duration.
 */
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Timeline/SpeedMenu.h"
#include "Stratavue/Timeline/TimelineHoverBubble.h"
#include "Stratavue/Timeline/TimelineSlider.h"
#include "Stratavue/Timeline/TimelineStrings.h"
#include "Stratavue/Timeline/TransportBar.h"
#include "Stratavue/Timeline/TransportReadout.h"

#include "tests/StratavuePlayer/PlayerTestSupport.h"
#include "tests/support/TestArtifacts.h"

#include <QAccessible>
#include <QActionGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace stratavue;
using test::makeJob;
using test::segment;

namespace {

// Sets the default locale for the life of the object.
struct LocaleScope {
    // Initialised before the constructor body runs, so it holds the default that was in force
    // before this scope. Nested scopes therefore unwind correctly in reverse order.
    QLocale previous;
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(previous); }
};

// Passed explicitly where a function takes a locale, and set as the default through LocaleScope
// where the bar formats its own text.
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale french(QLocale::French, QLocale::France);

// A print of 1 h 30, as its slicer declares, whose four layers take unequal times: 10, 20, 15 and
// 45 minutes.
std::shared_ptr<const PrintJob> unevenJob()
{
    // One metre of filament per segment: about 3 g.
    auto job = std::make_shared<PrintJob>(
        *makeJob({{0.0, 0.2, {segment(0, 10, 0.2f, 150, 1000.0f)}},
                  {600.0, 0.4, {segment(0, 10, 0.4f, 144, 1000.0f)}},
                  {1800.0, 0.6, {segment(0, 10, 0.6f, 150'000, 1000.0f)}},
                  {2700.0, 1.25, {segment(0, 10, 1.25f, 3000, 1000.0f), segment(10, 20, 1.25f, 6000, 1000.0f)}}},
                 5400.0));
    // A duration declared by the slicer is shown at once; a computed one leaves a placeholder in
    // the readout until a re-timed duration is set.
    job->durationSource = PrintJob::DurationSource::slicer;
    return job;
}

// A shown bar with its model. The order of the members matters: the bar refers to the playback, so
// the playback is built first and destroyed last.
struct BarFixture {
    // The comma expression in the initialiser makes the application exist before either member is
    // built, since a QWidget cannot be created without one.
    BarFixture(std::shared_ptr<const PrintJob> job = unevenJob())
        : playback((test::ensureApplication(), std::move(job))), bar(playback)
    {
        bar.resize(1100, bar.sizeHint().height());
        bar.show();
        // Delivers the pending show and layout events, so the tests read final geometry.
        QCoreApplication::processEvents();
    }

    PlaybackViewModel playback;
    TransportBar bar;
};

// A print whose time the reader computed: the bar says the time is computed until the re-timed
// one comes, never the reader's clock, then tells the position in the re-timed duration.
TEST(TransportBar, AComputedTimeIsShownOnceReTimed)
{
    LocaleScope locale(english);
    // unevenJob returns a pointer to const, so the print is copied to change its duration source.
    auto job = std::make_shared<PrintJob>(*unevenJob());
    job->durationSource = PrintJob::DurationSource::computed;
    BarFixture f(job);
    f.playback.setPosition(0.5);
    EXPECT_EQ(f.bar.layerReadout()->secondLine(), QString::fromUtf8("calcul de la durée…"));
    MotionKinematics::Schedule schedule;
    // Twice the declared time: position 0.5 then reads 5400 s of 10800 s, which is 1 h 30 of 3 h
    // 00.
    schedule.total = Seconds{2.0 * 5400.0};
    f.playback.setPrintDuration(PrintDuration::of(*job, schedule));
    EXPECT_EQ(f.bar.layerReadout()->secondLine(), QStringLiteral("1 h 30 / 3 h 00"));
    // The position is a fraction, and 0.5 is still the start of the fourth layer, index 3,
    // although the total has doubled.
    EXPECT_EQ(f.playback.currentLayer(), 3) << "the layers keep their places";
}

TEST(TransportBar, ReadoutTextsAtChosenPositions)
{
    LocaleScope locale(english);
    struct Texts {
        const char* first;
        const char* second;
        bool dimFirst;
        TransportBar::Lines lines() const { return {QString::fromUtf8(first), QString::fromUtf8(second), dimFirst}; }
    };
    struct Case {
        const char* name;
        double position;
        Texts layer;
        Texts speed;
    };
    // Position 0.2 is 1080 s, 480 s into the 1200 s of layer 2: one whole layer of about 3 g plus
    // 0.4 of the next gives 4.2, shown as 4 g. Position 0.4 is 2160 s, 360 s into the 900 s of
    // layer 3, so 6 g plus 1.2 g shows 7 g. At 0.5 three segments are done, 9 g, and at the end
    // all five, 15 g.
    const Case cases[] = {
        {"end", 1.0, {"Couche 4 / 4", "1 h 30 / 1 h 30", false}, {"100 mm/s", "15 g", false}},
        {"middle: the start of the last layer",
         0.5,
         {"Couche 4 / 4", "45 min / 1 h 30", false},
         {"50 mm/s", "9 g", false}},
        {"start; 2.5 mm/s shows 3", 0.0, {"Couche 1 / 4", "0 min / 1 h 30", false}, {"3 mm/s", "0 g", false}},
        {"2.4 mm/s shows 2", 0.2, {"Couche 2 / 4", "18 min / 1 h 30", false}, {"2 mm/s", "4 g", false}},
        {"grouped digits", 0.4, {"Couche 3 / 4", "36 min / 1 h 30", false}, {"2,500 mm/s", "7 g", false}},
    };
    BarFixture f;
    // The grams come from the per-layer deposits, counted on a worker: a loaded machine may take
    // longer than the first position.
    ASSERT_TRUE(test::waitUntil([&] { return f.playback.hasDepositTable(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.playback.setPosition(c.position);
        const TransportBar::Lines layer = c.layer.lines();
        const TransportBar::Lines speed = c.speed.lines();
        EXPECT_EQ(TransportBar::layerAndTime(f.playback), layer);
        // The locale given here must match the default set above, because the bar's own texts are
        // compared with the same expected lines; "2,500" depends on the grouping sign.
        EXPECT_EQ(TransportBar::speedAndMass(f.playback, english), speed);
        // The bar shows the same texts.
        EXPECT_EQ(f.bar.layerReadout()->firstLine(), layer.first);
        EXPECT_EQ(f.bar.layerReadout()->secondLine(), layer.second);
        EXPECT_EQ(f.bar.speedReadout()->firstLine(), speed.first);
        EXPECT_EQ(f.bar.speedReadout()->secondLine(), speed.second);
    }
}

TEST(TransportBar, ReadoutsOfAZeroDurationPrintAndOfNoLayers)
{
    LocaleScope locale(english);
    // Both layers start at 0 and the total is 0, so the position has no time to be a fraction of.
    // The readout must still give plain zeros, at the end and at the start.
    auto declaredZero = std::make_shared<PrintJob>(
        *makeJob({{0.0, 0.2, {segment(0, 10, 0.2f)}}, {0.0, 0.4, {segment(0, 10, 0.4f)}}}, 0.0));
    declaredZero->durationSource = PrintJob::DurationSource::slicer;
    BarFixture zero(declaredZero);
    EXPECT_EQ(zero.bar.layerReadout()->secondLine(), QStringLiteral("0 min / 0 min"));
    zero.playback.setPosition(0.0);
    EXPECT_EQ(zero.bar.layerReadout()->secondLine(), QStringLiteral("0 min / 0 min"));

    // Without layers there is no current layer to describe: the readout still counts from 1, the
    // speed is a dimmed zero and every hover index tried, 0 included, gives an empty text.
    BarFixture empty(makeJob({}, 120.0));
    EXPECT_EQ(empty.bar.layerReadout()->firstLine(), QStringLiteral("Couche 1 / 0"));
    EXPECT_EQ(empty.bar.speedReadout()->firstLine(), QStringLiteral("0 mm/s"));
    EXPECT_TRUE(empty.bar.speedReadout()->isFirstLineDimmed());
    for (int index : {-1, 0, 1})
        EXPECT_EQ(TransportBar::hoverText(empty.playback.job(), index, english), QString()) << index;
}

TEST(TransportBar, HoverTexts)
{
    // The last height carries an error of 1e-7, which two fraction digits round away to 0.2.
    auto job = makeJob({{0.0, 0.2, {}}, {1.0, 1.0, {}}, {2.0, 1.25, {}}, {3.0, 0.2 + 1e-7, {}}}, 4.0);
    struct Case {
        const char* name;
        int index;
        QLocale locale;
        const char* text;
    };
    // Indices count from 0 and the texts from 1, so index 4 is already past the four layers. The
    // locale changes the decimal sign of the height but not the words.
    const Case cases[] = {
        {"first layer", 0, english, "Couche 1/4 · Z 0.2 mm"},
        {"whole millimetres without fraction", 1, english, "Couche 2/4 · Z 1 mm"},
        {"two fraction digits", 2, english, "Couche 3/4 · Z 1.25 mm"},
        {"French decimal comma", 2, french, "Couche 3/4 · Z 1,25 mm"},
        {"float noise is rounded away", 3, english, "Couche 4/4 · Z 0.2 mm"},
        {"index equal to the count", 4, english, ""},
        {"negative index", -1, english, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TransportBar::hoverText(*job, c.index, c.locale), QString::fromUtf8(c.text));
    }
}

TEST(TransportBar, BubbleNamesTheLayerShownAtThatTime)
{
    LocaleScope locale(english);
    BarFixture f;
    TimelineSlider* slider = f.bar.timeline();
    const double y = slider->frameRect().center().y();
    // 0.6 of the print is 54 min, inside the last layer; spread uniformly it would be layer 3.
    const QPointF point(9 + 0.6 * slider->trackWidth(), y);
    QMouseEvent press(QEvent::MouseButtonPress, point, slider->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &press);
    ASSERT_NE(slider->bubble(), nullptr);
    EXPECT_EQ(slider->bubble()->text(), QStringLiteral("Couche 4/4 · Z 1.25 mm"));
    EXPECT_NEAR(f.playback.position(), 0.6, 1e-12) << "the press reaches the model";
    EXPECT_EQ(f.bar.layerReadout()->firstLine(), QStringLiteral("Couche 4 / 4"));
    EXPECT_EQ(slider->accessibleValue(), QStringLiteral("Couche 4 / 4"));
    QMouseEvent release(QEvent::MouseButtonRelease, point, slider->mapToGlobal(point), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // Ends the drag, so the move sent next is a hover without a button and not a continued drag.
    QCoreApplication::sendEvent(slider, &release);

    // Hovering early in the print names the first layer, even though 0.2 spread uniformly over
    // four layers would round to the second.
    const QPointF early(9 + 0.1 * slider->trackWidth(), y);
    QMouseEvent hover(QEvent::MouseMove, early, slider->mapToGlobal(early), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &hover);
    EXPECT_EQ(slider->bubble()->text(), QStringLiteral("Couche 1/4 · Z 0.2 mm"));
}

// Each arrow press on the timeline moves to the start of the next or previous layer, as the
// layer steps do: on real prints, whose layers take very unequal times, no press stays on its
// layer and none skips one. Right from the last layer goes to the end of the print; the ends
// consume the press and stay put.
TEST(TransportBar, ArrowKeysOnTheTimelineStepOneLayer)
{
    struct Case {
        const char* name;
        std::shared_ptr<const PrintJob> job;
    };
    const std::vector<Case> cases{
        {"uneven", unevenJob()},
        {"bracket with supports", test::loadFixtureJob("bracket-prusaslicer-0.2mm-supports.gcode")},
        {"cura cube", test::loadFixtureJob("cube-cura-0.2mm.gcode")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked before the fixture is built, as the bar and the loop bounds need a loaded print.
        ASSERT_NE(c.job, nullptr);
        BarFixture f(c.job);
        f.playback.seek(0);
        TimelineSlider* slider = f.bar.timeline();
        const int layers = static_cast<int>(c.job->layers.size());
        const auto shownLayer = [&] { return f.playback.currentLayer(); };
        // The event goes straight to the slider, so no keyboard focus is needed. A key event
        // starts out accepted and QWidget's default handler ignores it, so true means that the
        // press was consumed.
        const auto press = [&](Qt::Key key) {
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(slider, &event);
            return event.isAccepted();
        };
        // With four layers, three presses reach index 3, at the start of the last layer; a fourth
        // goes to position 1.0 and a fifth changes nothing.
        for (int layer = 1; layer < layers; ++layer) {
            ASSERT_TRUE(press(Qt::Key_Right));
            ASSERT_EQ(shownLayer(), layer);
            ASSERT_EQ(f.bar.layerReadout()->firstLine(),
                      AppStrings::layerPosition(layer + 1, static_cast<std::int64_t>(layers)));
            ASSERT_EQ(slider->accessibleValue(), f.bar.layerReadout()->firstLine());
        }
        EXPECT_TRUE(press(Qt::Key_Right)) << "from the last layer's start to the end";
        EXPECT_EQ(f.playback.position(), 1.0);
        EXPECT_EQ(shownLayer(), layers - 1);
        EXPECT_TRUE(press(Qt::Key_Right)) << "consumed at the end";
        EXPECT_EQ(f.playback.position(), 1.0);
        // The first Left from the end goes to the layer before the last, not to the last layer's
        // own start, so the expected indices begin at layers - 2.
        for (int layer = layers - 2; layer >= 0; --layer) {
            ASSERT_TRUE(press(Qt::Key_Left));
            ASSERT_EQ(shownLayer(), layer);
        }
        EXPECT_TRUE(press(Qt::Key_Left)) << "consumed at the start";
        EXPECT_EQ(shownLayer(), 0);
    }
}

// A document opens at the end of its print: a step forward there, by the arrow key or by the
// accessibility increment, keeps the knob at the end; from inside the last layer it goes there.
TEST(TransportBar, AForwardStepAtTheEndStaysAtTheEnd)
{
    struct Case {
        const char* name;
        double start;
    };
    // The last layer of the uneven print runs from 0.5 to 1.
    const std::vector<Case> cases{{"at the end", 1.0}, {"inside the last layer", 0.8}, {"at its start", 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BarFixture f;
        TimelineSlider* slider = f.bar.timeline();
        f.playback.setPosition(c.start);
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &right);
        EXPECT_TRUE(right.isAccepted());
        EXPECT_EQ(f.playback.position(), 1.0) << "the arrow key";
        // Put back to the same start, so that the accessibility step is tested from there and not
        // from where the arrow key left the knob.
        f.playback.setPosition(c.start);
        // Qt owns and caches the interface, so it must not be deleted here.
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(slider);
        ASSERT_NE(element, nullptr);
        ASSERT_NE(element->actionInterface(), nullptr);
        element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
        EXPECT_EQ(f.playback.position(), 1.0) << "the accessibility increment";
        EXPECT_EQ(f.playback.currentLayer(), 3);
    }
}

// The menu is wide enough for its section title, not only for its items.
TEST(SpeedMenu, TheSectionTitleIsWhole)
{
    test::ensureApplication();
    SpeedMenu speed;
    QMenu* menu = speed.menu();
    ASSERT_NE(menu, nullptr);
    // popup returns at once, where exec would block the test; showing the menu makes it compute
    // its real width.
    menu->popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    // The title is measured in bold, which is wider than the menu's own font, with the style's
    // horizontal margin on both sides.
    QFont bold = menu->font();
    bold.setBold(true);
    EXPECT_GE(menu->width(), QFontMetrics(bold).horizontalAdvance(AppStrings::targetDurationSection()) +
                                 2 * menu->style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, menu));
    menu->hide();
}

TEST(TransportBar, ButtonsDriveThePlayback)
{
    BarFixture f;
    ASSERT_DOUBLE_EQ(f.playback.position(), 1.0);
    EXPECT_EQ(f.bar.playPauseButton()->accessibleName(), AppStrings::play());

    f.bar.playPauseButton()->click();
    EXPECT_TRUE(f.playback.isPlaying());
    EXPECT_DOUBLE_EQ(f.playback.position(), 0.0) << "play at the end replays from the start";
    EXPECT_EQ(f.bar.playPauseButton()->accessibleName(), AppStrings::pause());

    f.playback.setPosition(0.3);
    f.bar.playPauseButton()->click();
    EXPECT_FALSE(f.playback.isPlaying());
    EXPECT_DOUBLE_EQ(f.playback.position(), 0.3) << "pausing does not move";
    f.bar.playPauseButton()->click();
    EXPECT_TRUE(f.playback.isPlaying());
    EXPECT_DOUBLE_EQ(f.playback.position(), 0.3) << "resuming in the middle stays there";
    // Leaves the playback paused for the layer steps that follow.
    f.bar.playPauseButton()->click();

    // 0.4 of 5400 s lies inside layer 2 (1800 s … 2700 s): previous goes to layer 1's start.
    f.playback.setPosition(0.4);
    f.bar.previousLayerButton()->click();
    EXPECT_DOUBLE_EQ(f.playback.position(), 600.0 / 5400.0);
    // The first of these two clicks reaches the start of the print from layer index 1; the second
    // finds no earlier layer and must stay at 0.
    f.bar.previousLayerButton()->click();
    f.bar.previousLayerButton()->click();
    EXPECT_DOUBLE_EQ(f.playback.position(), 0.0);
    f.playback.setPosition(1.0);
    f.bar.nextLayerButton()->click();
    EXPECT_DOUBLE_EQ(f.playback.position(), 1.0) << "next at the end stays at the end";
    f.playback.setPosition(0.4);
    // From 2160 s the first click goes to 2700 s, the start of the last layer, and the second to
    // the end, as there is no further layer.
    f.bar.nextLayerButton()->click();
    f.bar.nextLayerButton()->click();
    EXPECT_DOUBLE_EQ(f.playback.position(), 1.0) << "next on the last layer goes to the end";
    EXPECT_EQ(f.bar.playPauseButton()->toolTip(), AppStrings::playPauseHelp());
}

TEST(TransportBar, StopSwitchOnlyWhileThereAreStopLayers)
{
    BarFixture f;
    QSignalSpy toggled(&f.bar, &TransportBar::stopsAtRisksToggled);
    QToolButton* stop = f.bar.stopAtRisksButton();
    EXPECT_FALSE(stop->isVisibleTo(&f.bar));
    // Taken while the switch is hidden, to prove below that the layout moves the readout when the
    // switch appears.
    const int readoutX = f.bar.speedReadout()->x();

    f.bar.setShowsRiskStop(true);
    // The new layout is applied through posted events; without this the positions read below could
    // be the old ones.
    QCoreApplication::processEvents();
    EXPECT_TRUE(stop->isVisibleTo(&f.bar));
    EXPECT_GT(stop->x(), f.bar.speedMenu()->x()) << "the switch follows the speed menu";
    EXPECT_GT(f.bar.speedReadout()->x(), readoutX) << "the readouts make room for it";
    EXPECT_EQ(stop->accessibleName(), AppStrings::stopAtRisksLabel());
    EXPECT_EQ(stop->toolTip(), AppStrings::stopAtRisksHelp());

    stop->click();
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    // The click left the button checked. The host may refuse or undo the change, so its state must
    // win over the button's own.
    f.bar.setStopsAtRisks(false);
    EXPECT_FALSE(stop->isChecked()) << "the host's state is shown";
}

TEST(TransportBar, SpeedMenuSelectionReachesTheModelAndTheButton)
{
    BarFixture f;
    SpeedMenu* menu = f.bar.speedMenu();
    EXPECT_EQ(menu->text(), QStringLiteral("×8"));
    EXPECT_EQ(menu->accessibleName(), AppStrings::speedAccessibilityLabel());
    // Seven multiples and three target durations share one action group, so choosing an item of
    // one kind unchecks an item of the other.
    ASSERT_EQ(menu->actionGroup()->actions().size(), 10);
    QStringList texts;
    for (QAction* action : menu->actionGroup()->actions())
        texts << action->text();
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("×1"), QStringLiteral("×2"), QStringLiteral("×4"), QStringLiteral("×8"),
                           QStringLiteral("×16"), QStringLiteral("×32"), QStringLiteral("×64"), QStringLiteral("15 s"),
                           QStringLiteral("30 s"), QStringLiteral("60 s")}));
    EXPECT_TRUE(menu->action(PlaybackSpeed::times(8))->isChecked());

    menu->action(PlaybackSpeed::times(16))->trigger();
    EXPECT_EQ(f.playback.speed(), PlaybackSpeed::times(16));
    menu->action(PlaybackSpeed::lasting(Seconds(30)))->trigger();
    EXPECT_EQ(f.playback.speed(), PlaybackSpeed::lasting(Seconds(30)));
    EXPECT_EQ(menu->text(), QStringLiteral("30 s"));
    EXPECT_EQ(menu->actionGroup()->checkedAction(), menu->action(PlaybackSpeed::lasting(Seconds(30))));

    // The window's Playback menu shares the same actions.
    QMenu playbackMenu;
    menu->addItemsTo(&playbackMenu);
    QStringList sections;
    for (QAction* action : playbackMenu.actions()) {
        // A section title is a separator action that carries text, so it is found among the
        // separators. The exact comparison also proves that there is just one.
        if (action->isSeparator())
            sections << action->text();
    }
    EXPECT_EQ(sections, QStringList{AppStrings::targetDurationSection()});
    // The first action is ×1. Triggering it from the second menu updates the speed and the first
    // menu's button, because both menus hold the same action objects.
    playbackMenu.actions().at(0)->trigger();
    EXPECT_EQ(f.playback.speed(), PlaybackSpeed::times(1));
    EXPECT_EQ(menu->text(), QStringLiteral("×1"));

    // A speed set elsewhere is shown; one outside the lists checks nothing.
    f.playback.setSpeed(PlaybackSpeed::times(64));
    EXPECT_EQ(menu->text(), QStringLiteral("×64"));
    // 90.5 s is not one of the offered durations, so the button shows it in whole seconds and no
    // action is left checked from the earlier choice.
    f.playback.setSpeed(PlaybackSpeed::lasting(Seconds(90.5)));
    EXPECT_EQ(menu->text(), QStringLiteral("90 s"));
    EXPECT_EQ(menu->actionGroup()->checkedAction(), nullptr);
    // Choosing the checked item again keeps it checked.
    menu->action(PlaybackSpeed::times(2))->trigger();
    menu->action(PlaybackSpeed::times(2))->trigger();
    EXPECT_TRUE(menu->action(PlaybackSpeed::times(2))->isChecked());
}

TEST(TransportBar, TimelineAndMarkersFollowTheModel)
{
    BarFixture f;
    QSignalSpy chosen(&f.bar, &TransportBar::markerSelected);
    TimelineSlider* slider = f.bar.timeline();
    EXPECT_EQ(slider->layerCount(), 4);
    EXPECT_EQ(slider->tickCount(), 11);
    f.playback.setPosition(0.25);
    EXPECT_DOUBLE_EQ(slider->position(), 0.25);

    // The marker lies at 0.75 and the playback at 0.25, so a bar that moved the playback by itself
    // would be noticed. The signal carries the marker's position, and the host may connect it to
    // setPosition.
    f.bar.setRiskMarkers({TimelineMarker{Uuid::random(), 0.75, Severity::critical, QStringLiteral("Pont")}});
    slider->selectRisk(0);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_DOUBLE_EQ(chosen.at(0).at(0).toDouble(), 0.75);
    EXPECT_DOUBLE_EQ(f.playback.position(), 0.25) << "the host decides what a chosen marker does";
}

// Counts the layout requests a widget receives.
class LayoutRequests final : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++count;
        // False lets the event go on to its receiver, so counting does not change how the bar lays
        // itself out.
        return false;
    }
};

TEST(TransportBar, PositionChangesNeverReLayOutTheBar)
{
    BarFixture f;
    // Drains the layout requests left from building the bar before the filter is installed, so
    // that they are not counted.
    QCoreApplication::processEvents();
    const QRect layerGeometry = f.bar.layerReadout()->geometry();
    const QRect speedGeometry = f.bar.speedReadout()->geometry();
    const QRect sliderGeometry = f.bar.timeline()->geometry();
    LayoutRequests requests;
    f.bar.installEventFilter(&requests);
    // findChildren searches all levels, so requests inside nested widgets are counted too. The
    // filter object may be destroyed before the bar, as Qt then drops it from the widgets that use
    // it.
    for (QWidget* child : f.bar.findChildren<QWidget*>())
        child->installEventFilter(&requests);

    f.playback.setPlaying(true);
    // 601 positions from 0 to exactly 1.0, so the texts pass through their different lengths, from
    // "0 min" to hours and minutes, while the play state is on.
    for (int tick = 0; tick <= 600; ++tick) {
        f.playback.setPosition(tick / 600.0);
        // Layout requests are posted, not sent, and several for one widget may be merged; handling
        // them at each step makes every position count.
        QCoreApplication::processEvents();
    }
    f.playback.setPlaying(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(requests.count, 0);
    EXPECT_EQ(f.bar.layerReadout()->geometry(), layerGeometry);
    EXPECT_EQ(f.bar.speedReadout()->geometry(), speedGeometry);
    EXPECT_EQ(f.bar.timeline()->geometry(), sliderGeometry);
    // Unchanged geometry would also hold for readouts squeezed to nothing, so their widths need a
    // lower limit as well.
    EXPECT_GE(f.bar.layerReadout()->width(), 150);
    EXPECT_GE(f.bar.speedReadout()->width(), 84);
}

TEST(TransportBar, ReadoutsAreReadAsOneElementEach)
{
    LocaleScope locale(english);
    BarFixture f;
    f.playback.setPosition(0.5);
    QAccessibleInterface* layer = QAccessible::queryAccessibleInterface(f.bar.layerReadout());
    ASSERT_NE(layer, nullptr);
    // Both lines are joined with a comma into one name, so a screen reader speaks the layer and
    // the time together. Position 0.5 is 2700 s, or 45 min, the start of layer 4.
    EXPECT_EQ(layer->text(QAccessible::Name), QStringLiteral("Couche 4 / 4, 45 min / 1 h 30"));
}

} // namespace
