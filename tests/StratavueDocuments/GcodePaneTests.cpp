/*
 * Tests the G-code line view alone and inside its pane: row heights, dimmed and hidden comments,
 * the status text, repainting, literal drawing and following playback. Stores are built from short
 * strings or numbered lines. Line numbers start at 1 while rows and layer indexes start at 0,
 * which explains most of the off-by-one values expected here. Following is tested with a clock the
 * test sets by hand, while the pane's timer still runs in real time.
 */
#include "Stratavue/Documents/GcodeLineView.h"
#include "Stratavue/Documents/GcodePane.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/StudioSettings.h"

#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"

#include <QFontDatabase>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace stratavue;

namespace {

// Copies the text without its final null, then builds the index and the line count from the same
// shared bytes the store receives. The count is dereferenced unchecked, so the text must be one
// that countLines accepts.
std::unique_ptr<GcodeLineStore> storeOf(const std::string& text)
{
    std::vector<std::byte> bytes(text.size());
    std::memcpy(bytes.data(), text.data(), text.size());
    SharedBytes shared(std::move(bytes));
    auto scan = GcodeLineStore::countLines(shared.span());
    return std::make_unique<GcodeLineStore>(shared, GcodeLineIndex::of(shared.span()), *scan);
}

std::string numberedLines(int count)
{
    std::string text;
    // Lines divisible by ten are comments, so a test can pick a hidden line by its number, such as
    // 250.
    for (int i = 1; i <= count; ++i)
        text += (i % 10 == 0 ? "; comment " : "G1 X") + std::to_string(i) + "\n";
    return text;
}

// Records the areas the view repaints.
class RecordingView : public GcodeLineView {
public:
    using GcodeLineView::GcodeLineView;
    std::vector<QRegion> painted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The region is kept rather than its bounding rectangle, which would also cover rows lying
        // between two repainted ones.
        painted.push_back(event->region());
        GcodeLineView::paintEvent(event);
    }
};

// Settings are built from the store and the keys, so they are declared after them and destroyed
// before them.
struct PaneFixture : ::testing::Test {
    test::TemporaryStore store;
    InMemoryKeyStore keys;
    std::unique_ptr<StudioSettings> settings;
    // Tests that pass a clock to the pane return this value from it, and move it on themselves
    // between changes.
    FollowThrottle::Time now{0};

    PaneFixture()
    {
        test::ensureApplication();
        settings = std::make_unique<StudioSettings>(*store.settings, keys);
    }
};

} // namespace

TEST(GcodeLineView, RowHeightFollowsTheTextSize)
{
    struct Case {
        double size;
        int height;
    };
    // These heights equal 1.7 times the size, rounded: 18 gives 30.6, so 31, and 11.5 gives 19.55,
    // so 20.
    const Case cases[] = {{10, 17}, {18, 31}, {9, 15}, {12, 20}, {15, 26}, {11.5, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(GcodeLineView::rowHeightFor(c.size), c.height);
    }
}

TEST(GcodeLineView, CommentRowsAreDimmed)
{
    struct Case {
        const char* text;
        bool comment;
    };
    // A semicolon must be the first character after any blanks. A remark behind code leaves the
    // row undimmed, and so does a row with nothing but blanks.
    const Case cases[] = {
        {"; comment", true}, {" \t; indented comment", true}, {"G1 X10 ; a remark", false}, {"", false}, {"   ", false},
        {"\r", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GcodeLineView::isCommentText(QString::fromUtf8(c.text)), c.comment);
    }
}

TEST_F(PaneFixture, ShowsEveryLineOrCodeLinesOnly)
{
    auto lines = storeOf("; header\nG28\n\n  ; indented\nG1 X1\n");
    GcodePane pane(*lines, *settings);
    EXPECT_EQ(pane.lineView()->rowCount(), 5);
    pane.setHidesComments(true);
    EXPECT_EQ(pane.lineView()->rowCount(), 2);
    EXPECT_EQ(pane.lineView()->rowOfLine(5), 1) << "line numbers keep their gaps";
    EXPECT_FALSE(pane.lineView()->rowOfLine(4)) << "a hidden line has no row";
    pane.setHidesComments(false);
    EXPECT_EQ(pane.lineView()->rowOfLine(4), 3);
}

TEST_F(PaneFixture, StatusLineGroupsDigitsAndCountsLayersFromOne)
{
    // The grouping comma depends on the locale, so it is fixed before the pane is built and put
    // back at the end for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto lines = storeOf(numberedLines(12345));
    GcodePane pane(*lines, *settings);
    pane.setCurrent(10234, 41);
    EXPECT_EQ(pane.statusText(), QStringLiteral("ligne 10,234 / 12,345 · couche 42"));
    QLocale::setDefault(QLocale::system());
}

TEST_F(PaneFixture, TextSizeFollowsTheSetting)
{
    auto lines = storeOf(numberedLines(50));
    GcodePane pane(*lines, *settings);
    EXPECT_EQ(pane.lineView()->rowHeight(), 17);
    // The pane already exists, so it has to pick up the change itself; 17 and 31 are the heights
    // of sizes 10 and 18 in the table above.
    settings->setGcodeTextSize(18);
    EXPECT_EQ(pane.lineView()->rowHeight(), 31);
}

TEST_F(PaneFixture, ACurrentLineChangeRepaintsTwoRows)
{
    auto lines = storeOf(numberedLines(1000));
    RecordingView view;
    view.setStore(lines.get());
    view.resize(320, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setCurrentLine(3);
    QCoreApplication::processEvents();
    view.painted.clear();
    view.setCurrentLine(5);
    QCoreApplication::processEvents();
    // The two rows may arrive in one paint event or in several, so the areas are joined before
    // comparing.
    QRegion repainted;
    for (const QRegion& area : view.painted)
        repainted += area;
    const QRegion rows = QRegion(view.rowRect(2)) + QRegion(view.rowRect(4));
    EXPECT_EQ(repainted, rows) << "only the old and the new current rows";
}

TEST_F(PaneFixture, LinesAreShownLiterallyNeverAsMarkup)
{
    auto lines = storeOf("<b>bold</b><br><i>x</i>\n");
    GcodeLineView view;
    view.setStore(lines.get());
    view.resize(700, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage picture = view.viewport()->grab().toImage();
    // The rightmost ink of the first row: the markup is drawn as characters, so the text runs
    // as wide as all of them, not as wide as "bold" and "x".
    const QRgb background = picture.pixel(picture.width() - 1, 0);
    int rightmost = 0;
    // The picture is in device pixels and the row height in logical ones, hence the ratio here and
    // in the final check.
    for (int y = 0; y < view.rowHeight() * picture.devicePixelRatio(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != background)
                rightmost = std::max(rightmost, x);
        }
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(view.textSize());
    const QFontMetrics metrics(font);
    const int literalWidth = metrics.horizontalAdvance(QStringLiteral("<b>bold</b><br><i>x</i>"));
    const int textLeft = GcodeLineView::horizontalPadding + GcodeLineView::minimumNumberWidth + 8;
    // One widest character of slack, since the ink of the last glyph may end before its advance
    // does.
    EXPECT_GE(rightmost / picture.devicePixelRatio(), textLeft + literalWidth - metrics.maxWidth());
}

TEST_F(PaneFixture, FollowingScrollsWithinTheIntervalAndEndsOnTheLastLine)
{
    auto lines = storeOf(numberedLines(20000));
    GcodePane pane(*lines, *settings, [this] { return now; });
    pane.resize(320, 400);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));

    now = FollowThrottle::Time(1000);
    pane.setCurrent(5000, 10);
    EXPECT_EQ(pane.followScrollCount(), 1) << "the first change after a quiet spell scrolls at once";
    now = FollowThrottle::Time(1020);
    pane.setCurrent(9000, 11);
    now = FollowThrottle::Time(1040);
    pane.setCurrent(15000, 12);
    EXPECT_EQ(pane.followScrollCount(), 1);
    // The clock must reach 1060 before the real timer fires, or the wake would count as early and
    // ask for more time.
    now = FollowThrottle::Time(1060);
    QTest::qWait(120);
    EXPECT_EQ(pane.followScrollCount(), 2) << "one more scroll, at the end of the interval";
    const std::int64_t top = pane.lineView()->firstVisibleRow();
    const std::int64_t shown = 400 / pane.lineView()->rowHeight();
    EXPECT_LE(top, 14999);
    EXPECT_GE(top + shown, 14999) << "the last line is in view";

    // Following off: a change neither scrolls nor leaves a scroll pending.
    pane.setFollowsPlayback(false);
    // Long past the interval, so a pane still following would scroll at once; the wait below
    // outlasts the interval to catch a delayed scroll.
    now = FollowThrottle::Time(2000);
    pane.setCurrent(100, 0);
    QTest::qWait(80);
    EXPECT_EQ(pane.followScrollCount(), 2);
    EXPECT_EQ(pane.lineView()->firstVisibleRow(), top);
}

TEST_F(PaneFixture, ALineThatIsNotShownScrollsNowhere)
{
    auto lines = storeOf(numberedLines(500));
    GcodePane pane(*lines, *settings, [this] { return now; });
    pane.resize(320, 300);
    pane.setHidesComments(true);
    now = FollowThrottle::Time(1000);
    pane.setCurrent(250, 0); // a comment line, hidden
    EXPECT_EQ(pane.lineView()->firstVisibleRow(), 0);
    now = FollowThrottle::Time(2000);
    pane.setCurrent(0, 0);
    EXPECT_EQ(pane.lineView()->firstVisibleRow(), 0);
}
