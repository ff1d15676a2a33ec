/*
 * Drives the inspector through a real PlayerController and a recording scene, and builds
 * SummaryTab directly where exact rows matter. The Inspector fixture shows a view opened on a
 * stored tab name; the tests then click its buttons and switches or change the controller and the
 * settings, and read the result back from the widget tree. Changes are followed in both
 * directions, from widget to player and from player to widget. The kinematics arrive later than
 * the controller, so tests that need them wait first.
 */
#include "tests/StratavuePlayer/PlayerTestSupport.h"

#include "Stratavue/Documents/WindowStateStore.h"
#include "Stratavue/Inspector/CostRow.h"
#include "Stratavue/Inspector/CurrentLayerTab.h"
#include "Stratavue/Inspector/FiltersTab.h"
#include "Stratavue/Inspector/InspectorRow.h"
#include "Stratavue/Inspector/InspectorStrings.h"
#include "Stratavue/Inspector/InspectorToggle.h"
#include "Stratavue/Inspector/InspectorView.h"
#include "Stratavue/Inspector/StudioTab.h"
#include "Stratavue/Inspector/SummaryTab.h"
#include "Stratavue/Inspector/TimeBreakdown.h"
#include "Stratavue/Inspector/WarningList.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Player/PlayerController.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace stratavue;
using namespace stratavue::test;

namespace {

using Tab = InspectorView::Tab;

// Members are destroyed in reverse order, so the view goes before the controller it shows, and the
// controller before the scene and settings it was built on. Keep this order when adding members.
struct Inspector {
    TestSettings settings;
    RecordingScene scene;
    std::unique_ptr<PlayerController> controller;
    std::unique_ptr<InspectorView> view;

    explicit Inspector(const QString& storedTab = QStringLiteral("studio"),
                       std::shared_ptr<const PrintJob> job = evenJob(5, 4, 600.0))
    {
        // Qt needs an application object before the first widget is made, so this has to come
        // before the view.
        ensureApplication();
        controller = std::make_unique<PlayerController>(std::move(job), scene, settings.settings);
        view = std::make_unique<InspectorView>(*controller, storedTab);
        view->resize(320, 700);
        // isVisible() is true only when the ancestors are shown too, so without this the
        // visibility checks on pages would fail whichever tab was selected.
        view->show();
    }
};

// findChildren walks the object tree and not the layout, so the labels come in the order the rows
// were parented, and hidden rows would be listed as well.
std::vector<QString> rowLabels(const QWidget& widget)
{
    std::vector<QString> labels;
    for (const InspectorRow* row : widget.findChildren<InspectorRow*>()) {
        labels.push_back(row->label());
    }
    return labels;
}

} // namespace

TEST(InspectorView, StoredTabOrStudio)
{
    struct Case {
        const char* name;
        QString stored;
        Tab shown;
    };
    // Names are matched exactly: "Summary" is not "summary", and like an unknown or empty name it
    // falls back to the studio tab without an error.
    const Case cases[] = {
        {"a new window", QStringLiteral("studio"), Tab::studio},
        {"filters", QStringLiteral("filters"), Tab::filters},
        {"current layer", QStringLiteral("currentLayer"), Tab::currentLayer},
        {"an unknown value", QStringLiteral("timeline"), Tab::studio},
        {"a different case", QStringLiteral("Summary"), Tab::studio},
        {"empty", QString(), Tab::studio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inspector inspector(c.stored);
        EXPECT_EQ(inspector.view->tab(), c.shown);
        EXPECT_TRUE(inspector.view->tabButton(c.shown)->isChecked());
        // Exactly the selected page is shown.
        for (const Tab tab : InspectorView::allTabs) {
            EXPECT_EQ(inspector.view->page(tab)->isVisible(), tab == c.shown)
                << InspectorView::toString(tab).toStdString();
        }
    }
}

TEST(InspectorView, TabIsRememberedPerDocument)
{
    InMemoryWindowStateStore store;
    const QString cube = QStringLiteral("/prints/cube.gcode");
    const QString vase = QStringLiteral("/prints/vase.gcode");
    {
        // This inspector lives only inside the block, so the reopened one below can learn the tab
        // from the store alone.
        Inspector inspector(store.load(cube).inspectorTab);
        QObject::connect(inspector.view.get(), &InspectorView::tabChanged, [&](const QString& tab) {
            // The state is loaded, changed in one field and saved again, so whatever else it holds
            // for this document is kept.
            WindowState state = store.load(cube);
            state.inspectorTab = tab;
            store.save(cube, state);
        });
        QSignalSpy changed(inspector.view.get(), &InspectorView::tabChanged);
        inspector.view->tabButton(Tab::filters)->click();
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("filters"));
        inspector.view->tabButton(Tab::filters)->click(); // the same tab again: nothing new
        EXPECT_EQ(changed.count(), 1);
    }
    Inspector reopened(store.load(cube).inspectorTab);
    EXPECT_EQ(reopened.view->tab(), Tab::filters);
    EXPECT_TRUE(reopened.view->page(Tab::filters)->isVisible());
    // Nothing was saved for the vase, so its state is the store's default; the cube's choice of
    // filters must not leak into it.
    Inspector other(store.load(vase).inspectorTab);
    EXPECT_EQ(other.view->tab(), Tab::studio);
}

TEST(InspectorView, SegmentsInOrderWithSymbolsAndTitles)
{
    Inspector inspector;
    const QString titles[] = {AppStrings::tabStudio(), AppStrings::analysisTab(), AppStrings::tabSummary(),
                              AppStrings::tabCurrentLayer(), AppStrings::tabFilters()};
    const char* symbols[] = {"camera.aperture", "exclamationmark.triangle", "list.bullet.rectangle",
                             "square.stack.3d.up", "line.3.horizontal.decrease"};
    // The three arrays run parallel to allTabs, so a new or moved tab has to change in all of
    // them. These raw names are also what gets stored per document, and they must convert back to
    // the same tab.
    const char* raw[] = {"studio", "analysis", "summary", "currentLayer", "filters"};
    // Starts below zero so that a first button at x = 0 still passes; after that each button must
    // lie strictly to the right of the one before.
    int previousX = -1;
    for (std::size_t i = 0; i < InspectorView::allTabs.size(); ++i) {
        const Tab tab = InspectorView::allTabs[i];
        SCOPED_TRACE(raw[i]);
        EXPECT_EQ(InspectorView::toString(tab), QString::fromLatin1(raw[i]));
        EXPECT_EQ(InspectorView::tabFromString(QString::fromLatin1(raw[i])), tab);
        QAbstractButton* button = inspector.view->tabButton(tab);
        EXPECT_EQ(button->toolTip(), titles[i]);
        EXPECT_EQ(button->accessibleName(), titles[i]);
        EXPECT_EQ(InspectorView::symbolName(tab), QString::fromLatin1(symbols[i]));
        EXPECT_FALSE(button->icon().isNull()) << "no shipped symbol";
        EXPECT_GT(button->x(), previousX);
        previousX = button->x();
    }
    EXPECT_GE(inspector.view->minimumWidth(), 260);
    EXPECT_EQ(inspector.view->sizeHint().width(), 320);
}

TEST(InspectorView, CompanionSlotStaysOutsideTheScrollAreaAndHiddenUntilFilled)
{
    Inspector inspector;
    QWidget* slot = inspector.view->companionSlot();
    EXPECT_FALSE(slot->isVisible());
    auto* link = new QLabel(QStringLiteral("link"));
    inspector.view->setCompanion(link);
    // The companion belongs to no tab: switching pages must neither hide it nor move it into the
    // scrolled content.
    for (const Tab tab : InspectorView::allTabs) {
        inspector.view->setTab(tab);
        EXPECT_TRUE(slot->isVisible());
        EXPECT_FALSE(inspector.view->scrollArea()->isAncestorOf(link));
    }
    inspector.view->setCompanion(nullptr);
    EXPECT_FALSE(slot->isVisible());
}

TEST(InspectorView, AnalysisPageComesThroughItsHook)
{
    Inspector inspector(QStringLiteral("analysis"));
    // The analysis page exists from the start but is empty until a widget is handed over.
    EXPECT_TRUE(inspector.view->page(Tab::analysis)->findChildren<QWidget*>().isEmpty());
    auto* page = new QLabel(QStringLiteral("analysis"));
    inspector.view->setAnalysisPage(page);
    // The analysis tab was selected before the page arrived, so the new widget has to appear at
    // once, without a tab change.
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(inspector.view->scrollArea()->isAncestorOf(page));
    inspector.view->setTab(Tab::summary);
    EXPECT_FALSE(page->isVisible());
}

TEST(InspectorView, FiltersTabDrivesThePlayer)
{
    Inspector inspector(QStringLiteral("filters"));
    auto* filters = inspector.view->findChild<FiltersTab*>();
    ASSERT_NE(filters, nullptr);
    // Row 3 is travels, so the click turns the default 111 into 127. The value must reach the
    // controller and then the scene, whose latest recorded filter is read below.
    filters->toggle(3)->switchControl()->click();
    EXPECT_EQ(inspector.controller->filter(), SegmentFilter(127));
    EXPECT_EQ(inspector.scene.callsOf<SegmentFilter>().back(), SegmentFilter(127));
    // The other way round: a filter set on the player has to move the switch back.
    inspector.controller->setFilter(SegmentFilter(111));
    EXPECT_FALSE(filters->toggle(3)->isOn());
}

TEST(InspectorView, SummaryFollowsTheRatesAndTheRetiming)
{
    Inspector inspector(QStringLiteral("summary"));
    // The breakdown needs the kinematics, which are not ready when the controller is made.
    ASSERT_TRUE(waitUntil([&] { return inspector.controller->kinematics().has_value(); }));
    // Counts afresh on each call instead of keeping pointers, because the row is removed and made
    // again as the rates change.
    const auto costRows = [&] { return inspector.view->findChildren<CostRow*>().size(); };
    EXPECT_EQ(costRows(), 1);
    EXPECT_EQ(inspector.view->findChildren<TimeBreakdown*>().size(), 1);

    PrintCost::Rates rates = inspector.settings.settings.costRates();
    // A spool price of zero leaves no cost to show. The row must leave the widget tree, since
    // findChildren would still count a hidden one.
    rates.spoolPrice = 0.0;
    inspector.settings.settings.setCostRates(rates);
    EXPECT_EQ(costRows(), 0);
    rates.spoolPrice = 25.0;
    inspector.settings.settings.setCostRates(rates);
    EXPECT_EQ(costRows(), 1);
    // The row came back into a tab already on screen, where existing in the tree does not by
    // itself mean being shown.
    EXPECT_TRUE(inspector.view->findChild<CostRow*>()->isVisible());

    // A printer with another acceleration: the breakdown goes while the print is re-timed.
    inspector.controller->selectPrinter(PrinterPreset::preset(QStringLiteral("creality-ender3")));
    // The test processes no events between the printer change and this count, so the old breakdown
    // must be gone by the time selectPrinter returns.
    EXPECT_EQ(inspector.view->findChildren<TimeBreakdown*>().size(), 0);
    ASSERT_TRUE(waitUntil([&] { return inspector.controller->kinematics().has_value(); }));
    EXPECT_EQ(inspector.view->findChildren<TimeBreakdown*>().size(), 1);
}

TEST(SummaryTab, RowsFollowTheirInputs)
{
    ensureApplication();
    // One job serves all the cases, so the loop sets its source, purge and warnings anew each
    // time. Its 3600 s read as "1 h 00".
    auto job = std::make_shared<PrintJob>(*evenJob(4, 3, 3600.0));
    MotionKinematics::Schedule schedule;
    // 4000 s is 66 min 40 s, shown as "1 h 07", which tells the re-timed figure apart from the
    // job's own hour. All of it goes to one kind, so the parts add up to the total.
    schedule.total = Seconds{4000.0};
    schedule.byKind[SegmentKind::perimeterOuter] = Seconds{4000.0};
    const QString fixedTop[] = {AppStrings::summarySlicer(), AppStrings::summaryDuration()};
    struct Case {
        const char* name;
        PrintJob::DurationSource source;
        bool withSchedule;
        double purge;
        bool withCost;
        bool withWarning;
        std::vector<QString> labels;
        const char* duration;
        // The figures fit one divider between neighbouring blocks, counting rows, breakdown and
        // warning list. Six rows alone give 5; seven rows and a breakdown give 7; eight rows and a
        // warning list give 8.
        int dividers;
    };
    const QString s = AppStrings::summarySlicer(), d = AppStrings::summaryDuration(),
                  k = AppStrings::summaryKinematicDuration(), l = AppStrings::summaryLayers(),
                  f = AppStrings::summaryFilament(), p = AppStrings::summaryPurge(),
                  z = AppStrings::summaryDimensions(), n = AppStrings::summarySegments(), c = AppStrings::summaryCost();
    const Case cases[] = {
        {"slicer time while the schedule is computed",
         PrintJob::DurationSource::slicer,
         false,
         0.0,
         false,
         false,
         {s, d, l, f, z, n},
         "1 h 00\nestimée par le trancheur",
         5},
        {"slicer time and the re-timed one",
         PrintJob::DurationSource::slicer,
         true,
         0.0,
         false,
         false,
         {s, d, k, l, f, z, n},
         "1 h 00\nestimée par le trancheur",
         7},
        {"a computed time is replaced",
         PrintJob::DurationSource::computed,
         true,
         0.0,
         false,
         false,
         {s, d, l, f, z, n},
         "1 h 07\ncalculée par Stratavue",
         6},
        {"purge, cost and warnings; a computed time is never the reader's clock while it is re-timed",
         PrintJob::DurationSource::computed,
         false,
         1.0,
         true,
         true,
         {s, d, l, f, p, z, n, c},
         "calcul de la durée…",
         8},
    };
    // The loop variable is cs because c already names the cost label.
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        job->durationSource = cs.source;
        job->purgeFilamentLength = cs.purge;
        // Without this, a warning added for one case would carry over into those after it.
        job->warnings.clear();
        if (cs.withWarning) {
            job->warnings.push_back(ParseWarning::spiralVaseDetected());
        }
        // The same optional goes to the duration and to the tab, so the headline figure and the
        // breakdown come from one schedule.
        const auto kinematics = cs.withSchedule ? std::optional(schedule) : std::nullopt;
        const auto cost = cs.withCost ? std::optional(PrintCost{1.0, 0.1}) : std::nullopt;
        SummaryTab tab(*job, PrintDuration::of(*job, kinematics), cost, kinematics);
        EXPECT_EQ(rowLabels(tab), cs.labels);
        EXPECT_EQ(tab.findChildren<InspectorRow*>()[1]->value(), QString::fromUtf8(cs.duration));
        // The re-timed figure beside the slicer's says what it leaves out, and only there.
        const auto* caption = tab.findChild<QLabel*>(QStringLiteral("kinematicDurationCaption"));
        if (cs.source == PrintJob::DurationSource::slicer && cs.withSchedule) {
            // Index 2 is the re-timed row only in this combination; in the other cases the layers
            // stand there.
            EXPECT_EQ(tab.findChildren<InspectorRow*>()[2]->value(), QStringLiteral("1 h 07"));
            ASSERT_NE(caption, nullptr);
            EXPECT_EQ(caption->text(), QString::fromUtf8("hors chauffe, palpage et calibrage"));
        } else {
            EXPECT_EQ(caption, nullptr);
        }
        EXPECT_EQ(tab.findChildren<QWidget*>(QStringLiteral("divider")).size(), cs.dividers);
        // The breakdown depends on the schedule alone, whether the time came from the slicer or
        // was computed.
        EXPECT_EQ(tab.findChildren<TimeBreakdown*>().size(), cs.withSchedule ? 1 : 0);
        EXPECT_EQ(tab.findChildren<WarningList*>().size(), cs.withWarning ? 1 : 0);
    }
    (void)fixedTop;
}
