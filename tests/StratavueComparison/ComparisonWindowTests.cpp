/*
 * Checks the comparison's widgets at three levels: the static functions that turn metrics into
 * texts and tones, a ComparisonTable filled by hand through setContent, and a whole
 * ComparisonWindow following its model. The first two need no file, so each rule is tested with
 * chosen numbers. The window tests load fixtures or missing paths and wait on the event loop,
 * since panes, table and risk tracks change only as the model's results come in. The slider, the
 * risk marks and the model share one position, which is tested in both directions.
 */
#include "Stratavue/Comparison/ComparisonWindow.h"

#include "Stratavue/Comparison/ComparisonPane.h"
#include "Stratavue/Comparison/ComparisonRow.h"
#include "Stratavue/Comparison/ComparisonStrings.h"
#include "Stratavue/Comparison/ComparisonTable.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/DurationText.h"
#include "Stratavue/Timeline/RiskTrack.h"
#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <QFile>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace stratavue;
using Side = ComparisonViewModel::Side;
using Key = PrintJobComparison::Metric::Key;
using Metric = PrintJobComparison::Metric;

namespace {

QUrl fixture(const char* name)
{
    const QString path = QStringLiteral(STRATAVUE_FIXTURES_DIR "/") + QString::fromLatin1(name);
    EXPECT_TRUE(QFile::exists(path)) << "missing fixture " << name;
    return QUrl::fromLocalFile(path);
}

// Passed explicitly wherever numbers are formatted, so the expected decimal commas don't depend on
// the machine's locale.
const QLocale french(QLocale::French, QLocale::France);

} // namespace

TEST(ComparisonRow, ChangeTextAndTone)
{
    using Tone = ComparisonRow::Tone;
    struct Case {
        const char* name;
        // Filled in the order key, left, right, lowerIsBetter. The change is read from left to
        // right.
        Metric metric;
        QString text;
        Tone tone;
    };
    // Stands in for the table's value formatter. It matters only in the "from zero" case, where
    // the value itself is shown.
    const auto plain = [](double value) { return QString::number(value); };
    const Case cases[] = {
        {"lower is better, down 10 %",
         {Key::duration, 100, 90, true},
         QStringLiteral("-10,0\u202F%"),
         Tone::improvement},
        {"higher is better, down 10 %", {Key::footprint, 100, 90, false}, QStringLiteral("-10,0\u202F%"), Tone::worse},
        {"segments down 72 %", {Key::segmentCount, 1000, 280, false}, QStringLiteral("-72,0\u202F%"), Tone::worse},
        {"up 12.5 %", {Key::segmentCount, 200, 225, false}, QStringLiteral("+12,5\u202F%"), Tone::improvement},
        {"under 1 %", {Key::layerCount, 200, 201, false}, QStringLiteral("—"), Tone::neutral},
        {"from zero", {Key::criticalRisks, 0, 3, true}, QStringLiteral("3"), Tone::worse},
        {"both zero", {Key::criticalRisks, 0, 0, true}, QStringLiteral("—"), Tone::neutral},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComparisonRow::deltaText(c.metric, plain, french), c.text);
        EXPECT_EQ(ComparisonRow::tone(c.metric), c.tone);
    }
    EXPECT_EQ(ComparisonRow::title(Key::duration), AppStrings::summaryDuration());
    EXPECT_EQ(ComparisonRow::title(Key::warningRisks), AppStrings::compareWarnings());
}

TEST(ComparisonRow, EveryRowHasANameOfItsOwn)
{
    QStringList titles;
    // Walks the enum by integer value, which needs its keys to be contiguous with duration first
    // and warningRisks last. A key added after warningRisks would not be visited unless this bound
    // moves too.
    for (int key = int(Key::duration); key <= int(Key::warningRisks); ++key) {
        const QString title = ComparisonRow::title(Key(key));
        EXPECT_FALSE(title.isEmpty()) << key;
        EXPECT_FALSE(titles.contains(title)) << title.toStdString() << " names two rows";
        titles.append(title);
    }
    // The two heights are the pair most easily confused, so their exact wording is fixed here.
    EXPECT_EQ(ComparisonRow::title(Key::layerHeight), QString::fromUtf8("Hauteur de couche"));
    EXPECT_EQ(ComparisonRow::title(Key::height), QString::fromUtf8("Hauteur de l’objet"));
}

TEST(ComparisonWindow, AClickOnThePositionSliderJumpsThere)
{
    test::ensureApplication();
    test::TestSettings settings;
    // Neither file exists: the slider has to work with no job loaded, and the test need not wait
    // for a load.
    const QUrl missing = QUrl::fromLocalFile(settings.file.path(QStringLiteral("absent.gcode")));
    ComparisonWindow window({missing, missing}, settings.settings);
    // The window lives on the stack, so Qt must not delete it when it closes.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QSlider* slider = window.positionSlider();
    // The clicks go from the initial 1.0 down to 0.5, up to 0.8 and down to 0.2, covering both
    // directions and distances of different size.
    for (const double fraction : {0.5, 0.8, 0.2}) {
        SCOPED_TRACE(fraction);
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(int(slider->width() * fraction), slider->height() / 2));
        // Within the width of the handle from the spot clicked: not one page step from where it was.
        EXPECT_NEAR(window.model().position(), fraction, 0.05);
    }
}

TEST(ComparisonTable, ValueTexts)
{
    struct Case {
        const char* name;
        double value;
        Key key;
        QString text;
    };
    // Durations are in seconds and lengths in millimetres. 3599.9 s is 59.998 minutes, which
    // rounds to 60 and must carry into "1 h 00" rather than show 59 or 60 minutes; 980 mm is 0.98
    // m and rounds to "1,0". A mass of 12.5 becomes 13, where rounding half to even would give 12,
    // whereas a count of 7.9 is cut to 7.
    const Case cases[] = {
        {"duration to the nearest minute", 3599.9, Key::duration, QStringLiteral("1 h 00")},
        {"score", 85, Key::score, AppStrings::compareScoreValue(85)},
        {"filament length in metres", 980, Key::filamentLength, AppStrings::metres(QStringLiteral("1,0"))},
        {"layer height", 0.2, Key::layerHeight, AppStrings::millimetres(QStringLiteral("0,2"))},
        {"height", 10, Key::height, AppStrings::millimetres(QStringLiteral("10"))},
        {"mass rounds half away", 12.5, Key::filamentMass, AppStrings::grams(13)},
        {"count truncated", 7.9, Key::retractionCount, QStringLiteral("7")},
        {"footprint", 400.4, Key::footprint, AppStrings::squareMillimetres(QStringLiteral("400"))},
        {"cost", 1.5, Key::cost, AppStrings::money(1.5, french)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComparisonTable::formattedValue(c.value, c.key, french), c.text);
    }
    // A locale naming no currency writes euros.
    EXPECT_TRUE(ComparisonTable::formattedValue(2.0, Key::cost, QLocale::c()).contains(QStringLiteral("EUR")) ||
                ComparisonTable::formattedValue(2.0, Key::cost, QLocale::c()).contains(QStringLiteral("€")));
}

TEST(ComparisonTable, AnalysisSectionAndWarning)
{
    test::ensureApplication();
    using State = ComparisonTable::AnalysisState;
    const std::vector<Metric> analysis{
        {Key::score, 80, 90, false}, {Key::criticalRisks, 1, 0, true}, {Key::warningRisks, 2, 2, true}};
    struct Case {
        const char* name;
        std::optional<std::vector<Metric>> analysis;
        bool running;
        bool failed;
        State state;
    };
    // The states have an order of precedence: rows if there are metrics, else running, else
    // failed, else hidden. The flags are set together in two cases to prove that order.
    const Case cases[] = {
        {"nothing yet", std::nullopt, false, false, State::hidden},
        {"running wins over a failure", std::nullopt, true, true, State::running},
        {"failed", std::nullopt, false, true, State::failed},
        {"rows win", analysis, true, true, State::rows},
    };
    PrintJobComparison comparison;
    comparison.metrics = {{Key::duration, 100, 90, true}, {Key::footprint, 100, 200, false}};
    comparison.looksLikeDifferentObjects = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new table for each case, so that nothing shown by the previous one can carry over.
        ComparisonTable table;
        // The content is positional: comparison, analysis metrics, running, failed, left name,
        // right name, analysis notices, and last the flag for the note on a re-timed duration. The
        // neighbouring bools and strings are easy to swap without a compile error.
        table.setContent({comparison,
                          c.analysis,
                          c.running,
                          c.failed,
                          QStringLiteral("a.gcode"),
                          QStringLiteral("b.gcode"),
                          {},
                          false});
        EXPECT_EQ(table.analysisState(), c.state);
        // Two comparison rows are always there; the three analysis rows are added only in the rows
        // state, making five.
        EXPECT_EQ(table.rows().size(), 2u + (c.state == State::rows ? 3u : 0u));
        // The hint that the objects differ comes from the comparison alone, so it must show in all
        // the analysis states.
        EXPECT_TRUE(table.showsDifferentObjects());
    }
}

// A partial analysis is marked so under its rows, as the document window marks it.
TEST(ComparisonTable, APartialAnalysisIsMarkedSo)
{
    test::ensureApplication();
    PrintJobComparison comparison;
    comparison.metrics = {{Key::duration, 100, 90, true}};
    const std::vector<Metric> counts{{Key::criticalRisks, 1, 0, true}, {Key::warningRisks, 2, 2, true}};
    const std::vector<QString> notices{QStringLiteral("a.gcode : stopped"), QStringLiteral("b.gcode : degraded")};
    ComparisonTable table;
    table.setContent(
        {comparison, counts, false, false, QStringLiteral("a.gcode"), QStringLiteral("b.gcode"), notices, false});
    // One comparison row plus the two counts; notices are not rows.
    EXPECT_EQ(table.rows().size(), 3u);
    EXPECT_EQ(table.analysisNoticeTexts(), notices);
    // Filling the same table again must replace its content, so the notices of the first call have
    // to disappear.
    table.setContent(
        {comparison, counts, false, false, QStringLiteral("a.gcode"), QStringLiteral("b.gcode"), {}, false});
    EXPECT_TRUE(table.analysisNoticeTexts().empty());
}

TEST(ComparisonTable, RowsScrollUnderAHeaderThatStaysPut)
{
    test::ensureApplication();
    PrintJobComparison comparison;
    // All the rows share one key: the table does not merge duplicates, and only their number
    // matters for scrolling.
    for (int i = 0; i < 12; ++i)
        comparison.metrics.push_back({Key::segmentCount, double(100 + i), double(200 + i), false});
    ComparisonTable table;
    table.setContent(
        {comparison, std::nullopt, false, false, QStringLiteral("a.gcode"), QStringLiteral("b.gcode"), {}, false});
    // Half the natural height guarantees that the rows don't fit, so there is something to scroll.
    table.resize(800, table.naturalHeight() / 2);
    table.show();
    test::settle();
    QScrollBar* scrollBar = table.body()->verticalScrollBar();
    // Without a scroll range both positions below would be 0 and the test would prove nothing.
    ASSERT_GT(scrollBar->maximum(), 0);

    for (int value : {scrollBar->maximum() / 3, scrollBar->maximum()}) {
        scrollBar->setValue(value);
        test::settle();
        EXPECT_EQ(table.header()->geometry().top(), 0);
        // QRect::bottom() is the last pixel row inside the rectangle, so a body that starts
        // directly under the header has a top of bottom + 1 and passes the strict comparison.
        const int headerBottom = table.header()->geometry().bottom();
        // What shows of each row lies below the header: the rows are clipped by the scrolling part.
        const QRect shown(table.body()->viewport()->mapTo(&table, QPoint(0, 0)), table.body()->viewport()->size());
        EXPECT_GT(shown.top(), headerBottom);
        for (ComparisonRow* row : table.rows()) {
            // A row's own geometry is relative to the scrolled content, so it is mapped to the
            // table before being compared with the header.
            const QRect rowInTable(row->mapTo(&table, QPoint(0, 0)), row->size());
            const QRect visible = rowInTable.intersected(shown);
            // A row scrolled fully out of view gives an empty intersection, whose top says nothing
            // about where it lies.
            if (!visible.isEmpty()) {
                EXPECT_GT(visible.top(), headerBottom);
            }
        }
    }
}

TEST(ComparisonWindow, FollowsItsModelOnTwoRealFiles)
{
    test::ensureApplication();
    test::TestSettings settings;
    // Allocated on the heap because the window deletes itself on closing; the QPointer then turns
    // null, which the end of the test waits for.
    QPointer<ComparisonWindow> window = new ComparisonWindow(
        {fixture("cube-prusaslicer-0.2mm.gcode"), fixture("bracket-prusaslicer-0.2mm.gcode")}, settings.settings);
    window->show();
    EXPECT_EQ(window->windowTitle(), AppStrings::compareWindowTitle());
    // Checked before the event loop has been run by a wait, so this is the state in which both
    // panes are still loading.
    EXPECT_FALSE(window->showsTable());
    EXPECT_FALSE(window->showsRiskTracks());
    ComparisonPane* left = window->pane(Side::left);
    EXPECT_EQ(left->fileName(), QStringLiteral("cube-prusaslicer-0.2mm.gcode"));
    EXPECT_TRUE(left->showsActivity());
    EXPECT_TRUE(left->layerText().isEmpty());

    ComparisonViewModel& model = window->model();
    ASSERT_TRUE(test::waitUntil([&] { return window->showsTable(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(window->showsRiskTracks());
    EXPECT_FALSE(left->showsActivity());
    EXPECT_TRUE(left->showsScene());
    const auto layersOf = [&](Side side) { return std::int64_t(model.document(side).job()->layers.size()); };
    // The position starts at 1.0, so the first text is the last layer out of the total.
    EXPECT_EQ(left->layerText(), AppStrings::layerPosition(layersOf(Side::left), layersOf(Side::left)));
    EXPECT_EQ(window->table()->rows().size(), model.comparison()->metrics.size());

    ASSERT_TRUE(test::waitUntil([&] { return model.analysisMetrics().has_value(); }, std::chrono::seconds(120)));
    // The wait ends as soon as the model has its metrics; this lets the window catch up before its
    // widgets are read.
    test::settle();
    EXPECT_EQ(window->table()->analysisState(), ComparisonTable::AnalysisState::rows);
    EXPECT_EQ(window->riskTrack(Side::left)->markers(), model.leftMarkers());
    EXPECT_EQ(window->riskTrack(Side::right)->markers(), model.rightMarkers());
    EXPECT_EQ(window->riskTrack(Side::right)->name(), QStringLiteral("bracket-prusaslicer-0.2mm.gcode"));

    // The slider and the risk marks move the shared position; the layer texts follow.
    window->positionSlider()->setValue(ComparisonWindow::sliderSteps / 2);
    // An exact half needs an even number of slider steps, since the division above is an integer
    // one.
    EXPECT_DOUBLE_EQ(model.position(), 0.5);
    for (Side side : {Side::left, Side::right}) {
        EXPECT_EQ(window->pane(side)->layerText(),
                  AppStrings::layerPosition(model.displayedLayer(side), layersOf(side)));
    }
    model.setPosition(0.25);
    // The opposite direction: a position set on the model has to move the slider.
    EXPECT_EQ(window->positionSlider()->value(), ComparisonWindow::sliderSteps / 4);
    // The marks depend on what the analysis finds in the file, so this step runs only if there is
    // one to select.
    if (!model.rightMarkers().empty()) {
        window->riskTrack(Side::right)->selectMarker(0);
        EXPECT_DOUBLE_EQ(model.position(), model.rightMarkers().front().position);
    }

    window->close();
    // Deletion on close goes through the event loop, so it has to be waited for. From here on
    // model and left refer to destroyed objects.
    ASSERT_TRUE(test::waitUntil([&] { return window.isNull(); }, std::chrono::seconds(5)));
}

TEST(ComparisonWindow, AMissingFileShowsWhyAndTheOtherSideLoads)
{
    test::ensureApplication();
    test::TestSettings settings;
    const QUrl missing = QUrl::fromLocalFile(settings.file.path(QStringLiteral("absent.gcode")));
    ComparisonWindow window({fixture("cube-cura-0.2mm.gcode"), missing}, settings.settings);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    ComparisonPane* right = window.pane(Side::right);
    // Waits for both sides, because the failure and the load can arrive in either order.
    ASSERT_TRUE(test::waitUntil([&] { return window.model().left().job() && !right->failureText().isEmpty(); }));
    // The message names the file alone, without its folder.
    EXPECT_EQ(right->failureText(), AppStrings::message(ParseError::unreadable("absent.gcode")));
    EXPECT_FALSE(right->showsActivity());
    EXPECT_TRUE(right->layerText().isEmpty());
    EXPECT_FALSE(window.pane(Side::left)->layerText().isEmpty());
    // Leaves time for a table or risk tracks to appear wrongly before checking that they did not.
    test::settle();
    EXPECT_FALSE(window.showsTable());
    EXPECT_FALSE(window.showsRiskTracks());
}

// A slicer's duration beside a re-timed one: the table says what the re-timed one leaves out, and
// only then.
TEST(ComparisonTable, AReTimedDurationBesideTheSlicersSaysWhatItLeavesOut)
{
    test::ensureApplication();
    PrintJobComparison comparison;
    comparison.metrics = {{Key::duration, 3600, 2400, true}};
    ComparisonTable table;
    // The final true says that one duration is re-timed and the other is the slicer's.
    table.setContent(
        {comparison, std::nullopt, false, false, QStringLiteral("a.gcode"), QStringLiteral("b.gcode"), {}, true});
    EXPECT_EQ(table.durationNoteText(),
              QString::fromUtf8("L’une des durées est recalculée, hors chauffe, palpage et calibrage"));
    // The widget is given its size and laid out before grab(), so the kept picture shows the
    // finished layout with the note.
    table.resize(640, table.naturalHeight());
    table.show();
    test::settle();
    test::keepPicture(table.grab().toImage(), QStringLiteral("StratavueComparison"),
                      QStringLiteral("table-duration-note"));
    // The same row with the flag off: the note depends on the flag and not on the durations
    // differing.
    table.setContent(
        {comparison, std::nullopt, false, false, QStringLiteral("a.gcode"), QStringLiteral("b.gcode"), {}, false});
    EXPECT_TRUE(table.durationNoteText().isEmpty());
    // Without the duration row there is nothing to explain.
    comparison.metrics = {{Key::footprint, 100, 200, false}};
    // The flag is on again, so only the missing duration row can account for the empty note.
    table.setContent(
        {comparison, std::nullopt, false, false, QStringLiteral("a.gcode"), QStringLiteral("b.gcode"), {}, true});
    EXPECT_TRUE(table.durationNoteText().isEmpty());
}
