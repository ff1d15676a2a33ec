/*
 * Checks the transport bar against a sliced print of 150 layers, first through its texts and then
 * as a rendered window. The text test moves a PlaybackViewModel and asks TransportBar's static
 * functions for the lines at each position, so it needs no bar widget. The picture test runs the
 * print through the analysis engine, hands the risks to a PlayerController and builds the risk
 * lane and the bar from the markers that result. The controller's playback model is the state
 * shared by the bar, the slider and the marker connection, so moving it updates the picture.
 */
#include "GcodeAnalysis/AnalysisEngine.h"
#include "GcodeAnalysis/MaterialProfile.h"
#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/PrintJobLoader.h"
#include "GcodeCore/STLSlicer.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Timeline/RiskTrack.h"
#include "Stratavue/Timeline/TimelineHoverBubble.h"
#include "Stratavue/Timeline/TimelineSlider.h"
#include "Stratavue/Timeline/TransportBar.h"
#include "Stratavue/Timeline/TransportReadout.h"

#include <QToolButton>

#include "tests/StratavuePlayer/PlayerTestSupport.h"
#include "tests/support/SettledGrab.h"
#include "tests/support/TestArtifacts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace stratavue;

namespace {

TEST(TransportBarFixture, ReadoutsOfTheBracketPrint)
{
    test::ensureApplication();
    struct EnglishLocale {
        // Filled by QLocale's default constructor, which copies the current default before the
        // constructor body replaces it; the destructor can then put it back even when an ASSERT
        // leaves the test early.
        QLocale previous;
        EnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
        ~EnglishLocale() { QLocale::setDefault(previous); }
    } english;
    const auto job = test::loadFixtureJob("bracket-prusaslicer-0.2mm.gcode");
    ASSERT_NE(job, nullptr);
    PlaybackViewModel playback(job);
    struct Case {
        const char* name;
        double position;
        const char* layer;
        const char* time;
        const char* speed;
        const char* mass;
    };
    // The middle case tells time from layer count: half of the time falls in layer 85, while half
    // of 150 layers would be 75.
    const Case cases[] = {
        {"end", 1.0, "Couche 150 / 150", "57 min / 57 min", "50 mm/s", "10 g"},
        {"middle of the time, not of the layers", 0.5, "Couche 85 / 150", "28 min / 57 min", "49 mm/s", "5 g"},
        {"start", 0.0, "Couche 1 / 150", "0 min / 57 min", "12 mm/s", "0 g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playback.setPosition(c.position);
        const TransportBar::Lines layer = TransportBar::layerAndTime(playback);
        EXPECT_EQ(layer.first, QString::fromUtf8(c.layer));
        EXPECT_EQ(layer.second, QString::fromUtf8(c.time));
        const TransportBar::Lines speed = TransportBar::speedAndMass(playback);
        EXPECT_EQ(speed.first, QString::fromUtf8(c.speed));
        EXPECT_EQ(speed.second, QString::fromUtf8(c.mass));
        // The first line is dimmed when there is no speed to tell, as for a print without layers;
        // here each position has one.
        EXPECT_FALSE(speed.dimFirst);
    }
    // The bubble names the layer the readout will show there: 85 (its retractions and
    // unretractions take their time too), where a uniform spread of the layers over the timeline
    // would say 76.
    playback.setPosition(1.0);
    // layerAt counts from 0, so 84 is the layer shown as 85. The uniform figure is 0.5 * 149 =
    // 74.5, rounded to index 75, shown as 76. The model stands at 1.0 here, so the result must
    // come from the argument and not from the current position.
    EXPECT_EQ(TransportBar::layerAt(playback, 0.5), 84);
    // The first 13 characters are the layer part; the height that follows is left out of the
    // comparison.
    EXPECT_EQ(TransportBar::hoverText(*job, 84).left(13), QStringLiteral("Couche 85/150"));
}

// The bar under a stand-in for the scene, with the risk lane of the same print above it, wired
// to the player as the document window's chrome wires it.
TEST(TransportBarScreenshot, BracketWithItsRiskMarks)
{
    test::ensureApplication();
    const auto job = test::loadFixtureJob("bracket-prusaslicer-0.2mm.gcode");
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(job->layers.size(), 150u);
    AnalysisEngine engine;
    // value_or evaluates its argument even when the material is found, so the built-in list must
    // not be empty.
    const MaterialProfile profile =
        MaterialProfile::profile(job->filament.material).value_or(MaterialProfile::builtIn().front());
    const AnalysisReport report = engine.report(job, profile);

    test::TestSettings settings;
    test::RecordingScene scene;
    // Declared after the scene and settings it is given, so it is destroyed before them. The
    // window comes later still, so the bar goes before the playback model it refers to.
    PlayerController controller(job, scene, settings.settings);
    // Must come before the markers and stop layers are read below, as the lane and the bar are
    // given their values once.
    controller.applyRisks(report.risks);
    ASSERT_FALSE(controller.riskMarkers().empty()) << "the bracket is made to show risks";

    QWidget window;
    window.setWindowTitle(QStringLiteral("bracket-prusaslicer-0.2mm.gcode"));
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* stage = new QWidget;
    // Without this a plain QWidget does not paint the window colour set in its palette below.
    stage->setAutoFillBackground(true);
    QPalette dark = stage->palette();
    dark.setColor(QPalette::Window, QColor(28, 36, 52));
    stage->setPalette(dark);
    stage->setMinimumHeight(120);
    // Stretch 1 gives the stage the height that the lane and the bar leave over; the layout also
    // makes the window its owner.
    column->addWidget(stage, 1);
    auto* lane = new RiskTrack(QStringLiteral("bracket-prusaslicer-0.2mm.gcode"), controller.riskMarkers());
    auto* laneBox = new QWidget;
    auto* laneLayout = new QVBoxLayout(laneBox);
    laneLayout->setContentsMargins(20, 8, 20, 8);
    laneLayout->addWidget(lane);
    column->addWidget(laneBox);
    PlaybackViewModel& playback = controller.playback();
    auto* bar = new TransportBar(playback);
    bar->setRiskMarkers(controller.riskMarkers());
    bar->setShowsRiskStop(!playback.stopLayers().empty());
    // Set before the connection below, so the initial state is not sent back to the controller.
    bar->setStopsAtRisks(controller.stopsAtRisks());
    QObject::connect(bar, &TransportBar::stopsAtRisksToggled, &controller, &PlayerController::setStopsAtRisks);
    QObject::connect(bar, &TransportBar::markerSelected, &playback,
                     [&playback](double position) { playback.setPosition(position); });
    column->addWidget(bar);
    window.resize(1180, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    playback.setPosition(0.42);
    TimelineSlider* slider = bar->timeline();
    // Focused, as after a click or Tab, so that the picture shows the focus ring.
    QApplication::setActiveWindow(&window);
    slider->setFocus(Qt::TabFocusReason);
    // The track starts 9 pixels inside the slider. Hovering at 0.61 while the playback stands at
    // 0.42 keeps the bubble away from the knob.
    const QPointF point(9 + 0.61 * slider->trackWidth(), slider->frameRect().center().y());
    QMouseEvent hover(QEvent::MouseMove, point, slider->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &hover);
    ASSERT_NE(slider->bubble(), nullptr);
    EXPECT_FALSE(slider->bubble()->text().isEmpty());
    // Once the bubble has faded in.
    const QImage picture = test::settledPicture(&window);

    // Nothing of the bar is cut: every control lies inside it, the readouts at their widths.
    for (QWidget* child : {static_cast<QWidget*>(bar->playPauseButton()), static_cast<QWidget*>(bar->timeline()),
                           static_cast<QWidget*>(bar->layerReadout()), static_cast<QWidget*>(bar->speedReadout())}) {
        // A child's geometry is in its parent's coordinates, so it is moved by the parent's origin
        // within the bar: a child at x 5 in a parent at x 20 is tested at x 25.
        EXPECT_TRUE(bar->rect().contains(child->geometry().translated(child->parentWidget()->mapTo(bar, QPoint()))))
            << child->metaObject()->className();
    }
    EXPECT_TRUE(window.rect().contains(slider->bubble()->geometry())) << "the bubble floats inside the window";

    // The platform name in the file name keeps pictures from different Qt platforms apart. No
    // pixels are compared here.
    test::keepPicture(picture, QStringLiteral("StratavuePlayer"),
                      QStringLiteral("transport-bar-%1").arg(QGuiApplication::platformName()));
}

} // namespace
