/*
 * Tests the inspector tab that describes the current layer of a print, from the text of its rows
 * to the moments it rebuilds them. One test calls the static row builder directly on a shared
 * three-layer job; the others put a tab on a PlayerController, move the playback position and read
 * back which layer is shown. Positions are fractions of the job's duration, so the layer start
 * times in the fixture decide which layer each position lands on.
 */
#include "tests/StratavuePlayer/PlayerTestSupport.h"

#include "Stratavue/Inspector/CurrentLayerTab.h"
#include "Stratavue/Inspector/InspectorRow.h"
#include "Stratavue/Inspector/InspectorStrings.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace stratavue;
using namespace stratavue::test;

namespace {

// Passed explicitly so that expected numbers such as "0,2" do not depend on the locale of the
// machine running the tests.
const QLocale french(QLocale::French, QLocale::France);

QString q(const char* text) { return QString::fromUtf8(text); }

// Three layers over 30 s: mixed speeds with two retractions, travel only, and one speed.
std::shared_ptr<const PrintJob> threeLayers(double duration = 30.0)
{
    // Speeds go in per minute and come out per second: 1200 / 60 = 20 and 2400 / 60 = 40, hence
    // the expected "20 → 40 mm/s".
    LayerPlan first{0.0, 0.2, {segment(0, 10, 0.2f, 1200.0f), segment(10, 20, 0.2f, 2400.0f)}};
    Segment move = segment(0, 5, 10.0f, 9000.0f, 0.0f);
    move.kind = SegmentKind::travel;
    LayerPlan second{10.0, 10.0, {move, move, move}};
    // 1799.6 / 60 is about 29.993 and 1800.4 / 60 about 30.007, so the two differ as numbers but
    // both print as 30.
    LayerPlan third{20.0, 10.25, {segment(0, 1, 10.25f, 1799.6f), segment(1, 2, 10.25f, 1800.4f)}};
    // Copies the job into a mutable one so the retractions can be added before it is handed out as
    // const.
    auto job = std::make_shared<PrintJob>(*makeJob({first, second, third}, duration));
    job->layers[0].retractions.resize(2);
    return job;
}

std::vector<CurrentLayerTab::Row> rowsOf(const PrintJob& job, int layer)
{
    // An absent result becomes an empty list, so the caller's size check fails cleanly instead of
    // reading an empty optional.
    return CurrentLayerTab::rows(job, layer, french).value_or(std::vector<CurrentLayerTab::Row>{});
}

} // namespace

TEST(CurrentLayerTab, RowsOfALayer)
{
    const auto job = threeLayers();
    const QString labels[] = {AppStrings::layerLabel(), AppStrings::layerHeightLabel(), AppStrings::layerSpeedLabel(),
                              AppStrings::layerRetractionsLabel(), AppStrings::summarySegments()};
    struct Case {
        const char* name;
        int layer;
        std::vector<const char*> values;
    };
    const Case cases[] = {
        {"a range of speeds", 0, {"Couche 1 / 3", "0,2 mm", "20 → 40 mm/s", "2", "2"}},
        {"travel only still counts its moves", 1, {"Couche 2 / 3", "10 mm", "Aucune extrusion", "0", "3"}},
        {"bounds rounding alike read as one speed", 2, {"Couche 3 / 3", "10,25 mm", "30 mm/s", "0", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = rowsOf(*job, c.layer);
        ASSERT_EQ(rows.size(), 5u);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].label, labels[i]);
            // The locale's own grouping mark, whatever Qt's version makes it.
            EXPECT_EQ(rows[i].value, q(c.values[i]).replace(QChar(0x202F), french.groupSeparator()));
        }
    }
    // Indices are zero-based, so with three layers 3 is the first one past the end; both bounds
    // must yield no rows.
    EXPECT_FALSE(CurrentLayerTab::rows(*job, 3, french));
    EXPECT_FALSE(CurrentLayerTab::rows(*job, -1, french));
}

TEST(CurrentLayerTab, FollowsTheReplayOneLayerAtATime)
{
    ensureApplication();
    struct Case {
        const char* name;
        double duration;
        double position;
        std::optional<int> layer;
    };
    const Case cases[] = {
        {"a fresh print shows its last layer", 30.0, 1.0, 2},
        {"the start shows the first layer", 30.0, 0.0, 0},
        {"inside the second layer", 30.0, 0.5, 1},
        {"a print without a duration maps its position over one second", 0.0, 0.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSettings settings;
        RecordingScene scene;
        PlayerController controller(threeLayers(c.duration), scene, settings.settings);
        CurrentLayerTab tab(controller);
        tab.show();
        controller.playback().setPosition(c.position);
        EXPECT_EQ(tab.shownLayer(), c.layer);
    }
}

TEST(CurrentLayerTab, RebuildsOnlyWhenTheLayerChanges)
{
    ensureApplication();
    TestSettings settings;
    RecordingScene scene;
    PlayerController controller(threeLayers(), scene, settings.settings);
    CurrentLayerTab tab(controller);
    tab.show();
    controller.playback().setPosition(0.0);
    // Attached only after the tab is shown and moved to the start, so those earlier builds are not
    // counted.
    QSignalSpy rebuilt(&tab, &CurrentLayerTab::layerShown);
    // The loop stays below 10 s, as 0.33 of 30 s is 9.9 s; a higher limit would cross into the
    // second layer.
    for (double position = 0.01; position < 0.33; position += 0.01) {
        controller.playback().setPosition(position); // every tick of the first layer
    }
    EXPECT_EQ(rebuilt.count(), 0);
    controller.playback().setPosition(0.4);
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(tab.shownLayer(), 1);

    // Hidden, it builds nothing; shown again, it catches up.
    tab.hide();
    controller.playback().setPosition(0.9);
    EXPECT_EQ(rebuilt.count(), 1);
    tab.show();
    EXPECT_EQ(rebuilt.count(), 2);
    EXPECT_EQ(tab.shownLayer(), 2);
    const auto rows = tab.findChildren<InspectorRow*>();
    // Rebuilding must leave five rows in total, not add five to the earlier ones. The assertion
    // also guards the indexing below.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_TRUE(rows[0]->isVisible());
    EXPECT_EQ(rows[0]->value(), AppStrings::layerPosition(3, 3));
}

TEST(CurrentLayerTab, WithoutLayersOnlyTheNotice)
{
    ensureApplication();
    TestSettings settings;
    RecordingScene scene;
    PlayerController controller(makeJob({}, 0.0), scene, settings.settings);
    CurrentLayerTab tab(controller);
    tab.show();
    EXPECT_FALSE(tab.shownLayer());
    EXPECT_TRUE(tab.findChildren<InspectorRow*>().isEmpty());
    auto* notice = tab.findChild<QLabel*>(QStringLiteral("noLayerNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), AppStrings::noLayerSelected());
}
