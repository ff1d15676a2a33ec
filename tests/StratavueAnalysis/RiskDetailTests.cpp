/*
 * Exercises the panel that shows the G-code lines around a selected risk, and the block that draws
 * them. The text is built in memory and handed over with its line index, a risk is then selected,
 * and the excerpt arrives later, so the tests wait for it before they look. A replaceable reader
 * function lets them slow a read down or make it fail. The last two tests measure how long lines
 * wrap and check in a rendered picture that the wrapped rows fit.
 */
#include "AnalysisTestSupport.h"

#include "Stratavue/Analysis/AnalysisStrings.h"
#include "Stratavue/Analysis/GcodeExcerptBlock.h"
#include "Stratavue/Analysis/RiskDetail.h"
#include "Stratavue/Analysis/RiskList.h"
#include "Stratavue/Model/AppStrings.h"
#include "tests/support/TestArtifacts.h"

#include <QCoreApplication>
#include <QImage>

#include <QLabel>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace stratavue {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Copies the characters without a terminating zero, so an index built over the bytes sees exactly
// the text given.
SharedBytes textOf(const std::string& text)
{
    std::vector<std::byte> bytes(text.size());
    std::memcpy(bytes.data(), text.data(), text.size());
    return SharedBytes(std::move(bytes));
}

SharedBytes numberedLines(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "G1 X" + std::to_string(i) + " Y1 E0.5" + (i < count ? "\r\n" : "");
    return textOf(text);
}

// The first label whose text starts with "Ligne" decides, and no such label counts as not shown.
// isVisibleTo asks whether the label would show if the panel did, so it works on a panel that was
// never opened, where isVisible would be false.
bool lineLabelShown(const RiskDetail& detail)
{
    for (const auto* label : detail.findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("Ligne")))
            return label->isVisibleTo(&detail);
    }
    return false;
}

TEST(RiskDetail, ReadsTheLinesAroundTheRiskOffTheGuiThread)
{
    ensureApplication();
    const SharedBytes text = numberedLines(30);
    struct Case {
        const char* name;
        std::int32_t sourceLine;
        std::int64_t firstLine;
        std::int64_t lastLine;
    };
    for (const auto& c :
         {Case{"near the start", 3, 1, 8}, Case{"in the middle", 15, 10, 20}, Case{"the last line", 30, 25, 30}}) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh panel: the wait below ends on any non-empty excerpt, so one left
        // from the previous case would end it too early.
        RiskDetail detail;
        detail.setSource(text, GcodeLineIndex::of(text.span()));
        detail.setRisk(makeRisk(Severity::warning, 1, -1, RiskKind::bridge, c.sourceLine));
        // Checked before the wait: the line label depends on the risk alone and is there while the
        // excerpt is still being read.
        EXPECT_TRUE(lineLabelShown(detail));
        ASSERT_TRUE(waitUntil([&] { return !detail.excerpt().lines.empty(); }));
        EXPECT_EQ(detail.excerpt().target, c.sourceLine);
        EXPECT_EQ(detail.excerpt().lines.front().number, c.firstLine);
        EXPECT_EQ(detail.excerpt().lines.back().number, c.lastLine);
        // No carriage return is left from CR LF line ends.
        for (const auto& line : detail.excerpt().lines)
            EXPECT_EQ(line.text.find('\r'), std::string::npos);
    }
}

// A source line of 0 means that the risk has none, so setRisk starts no read and hides the line
// label.
TEST(RiskDetail, WithoutASourceLineThereIsNothingToRead)
{
    ensureApplication();
    const SharedBytes text = numberedLines(10);
    RiskDetail detail;
    detail.setSource(text, GcodeLineIndex::of(text.span()));
    detail.setRisk(makeRisk(Severity::info, 0, -1, RiskKind::longLayer, 0));
    EXPECT_FALSE(detail.isReading());
    EXPECT_FALSE(lineLabelShown(detail));
    EXPECT_TRUE(detail.excerpt().lines.empty());

    // A document without text gives no excerpt either.
    RiskDetail noText;
    noText.setRisk(makeRisk(Severity::info, 0, -1, RiskKind::seam, 4));
    EXPECT_FALSE(noText.isReading());
    EXPECT_TRUE(lineLabelShown(noText));
}

// Guards against a late result replacing a newer one. Both reads are started back to back, and
// whichever order they finish in, only the risk selected last may fill the panel.
TEST(RiskDetail, ASlowExcerptOvertakenByASecondSelectionNeverShows)
{
    ensureApplication();
    const SharedBytes text = numberedLines(60);
    // The first risk's excerpt takes long; the second one's comes at once.
    RiskDetail detail(nullptr, [](std::int64_t line, const SharedBytes& bytes, const GcodeLineIndex& index) {
        if (line == 10)
            std::this_thread::sleep_for(400ms);
        return GcodeExcerpt::around(line, bytes.span(), index);
    });
    detail.setSource(text, GcodeLineIndex::of(text.span()));
    const Risk slow = makeRisk(Severity::warning, 1, -1, RiskKind::bridge, 10);
    const Risk fast = makeRisk(Severity::warning, 2, -1, RiskKind::bridge, 40);
    detail.setRisk(slow);
    detail.setRisk(fast);
    ASSERT_TRUE(waitUntil([&] { return detail.excerpt().target == 40; }));
    // Well after the slow read has ended, the panel still shows the second risk's lines.
    const auto until = std::chrono::steady_clock::now() + 700ms;
    // The 700 ms outlast the 400 ms sleep, which gives the slow result time to arrive and do its
    // damage if it were not dropped. The 2 s limit has to stay above the 700 ms, or the wait would
    // end early.
    waitUntil([&] { return std::chrono::steady_clock::now() > until; }, 2s);
    EXPECT_EQ(detail.excerpt().target, 40);
    EXPECT_EQ(detail.risk()->id, fast.id);
}

TEST(RiskDetail, AnExcerptThatCannotBeReadSaysSoInsteadOfWaiting)
{
    ensureApplication();
    const SharedBytes text = numberedLines(20);
    RiskDetail detail(nullptr, [](std::int64_t line, const SharedBytes& bytes, const GcodeLineIndex& index) {
        if (line == 5)
            throw std::runtime_error("index out of date");
        return GcodeExcerpt::around(line, bytes.span(), index);
    });
    detail.setSource(text, GcodeLineIndex::of(text.span()));
    detail.setRisk(makeRisk(Severity::warning, 1, -1, RiskKind::bridge, 5));
    // The exception must end up as a state of the panel: without it the panel would stay in its
    // reading state and this wait would time out.
    ASSERT_TRUE(waitUntil([&] { return detail.readFailed(); }));
    EXPECT_FALSE(detail.isReading());
    EXPECT_TRUE(detail.excerpt().lines.empty());
    // Finds the label by its whole text, so a message that no label carries reads as not shown.
    const auto shown = [&](const QString& wanted) {
        for (const auto* label : detail.findChildren<QLabel*>()) {
            if (label->text() == wanted)
                return label->isVisibleTo(&detail);
        }
        return false;
    };
    EXPECT_TRUE(shown(AppStrings::analysisExcerptUnreadable()));
    // The next risk reads again, and the failure goes.
    detail.setRisk(makeRisk(Severity::warning, 2, -1, RiskKind::bridge, 12));
    // Checked without waiting: setRisk itself clears the failure, before the new excerpt has come
    // in.
    EXPECT_FALSE(detail.readFailed());
    ASSERT_TRUE(waitUntil([&] { return !detail.excerpt().lines.empty(); }));
    EXPECT_FALSE(shown(AppStrings::analysisExcerptUnreadable()));
}

// A line wider than the detail's column wraps onto further rows: every character shows.
TEST(GcodeExcerptBlock, LongLinesWrapInsteadOfBeingCut)
{
    ensureApplication();
    GcodeExcerptBlock block;
    const std::string longLine = "G1 X123.456 Y78.9 E0.04567 F1800 ; a slicer's long comment on this move";
    block.setExcerpt(GcodeExcerpt{{{40934, "G1 X1 Y1"}, {40935, longLine}}, 40935});
    // One entry for each source line, holding the rows that line is broken into at the given width
    // in pixels.
    const std::vector<QStringList> narrow = block.wrappedLines(220);
    ASSERT_EQ(narrow.size(), 2u);
    EXPECT_EQ(narrow[0], QStringList{QStringLiteral("G1 X1 Y1")});
    EXPECT_GT(narrow[1].size(), 1) << "the long line wraps";
    // Joined without a separator, the rows must give back the very same text, so a space at a
    // break has to stay in one of the rows.
    EXPECT_EQ(narrow[1].join(QString()), QString::fromStdString(longLine)) << "nothing is cut";
    EXPECT_GT(block.heightForWidth(220), block.heightForWidth(2000));
    EXPECT_EQ(block.wrappedLines(2000)[1].size(), 1);
}

// In the inspector's column a Cura move with its extrusion wraps: the detail grows with the
// wrapped rows, so that the excerpt's last line is drawn inside its box, not cut or missing.
TEST(GcodeExcerptBlock, TheDetailGrowsWithTheWrappedRows)
{
    ensureApplication();
    std::string text;
    for (int i = 1; i <= 11; ++i)
        text += i == 6 ? "G1 F3600 X125.1 Y119.9 E385.86682\n" : "G1 X12.5 Y11.9 E" + std::to_string(i) + "\n";
    const SharedBytes bytes = textOf(text);
    const std::vector<Risk> risks{makeRisk(Severity::critical, 4, -1, RiskKind::overhang, 6)};
    QWidget window;
    // The window owns the list and deletes it. The list is given the address of risks, which is
    // declared before the window and therefore outlives both.
    auto* list = new RiskList([](const Risk&) {}, &window);
    list->setSource(bytes, GcodeLineIndex::of(bytes.span()));
    list->reset(&risks, {});
    list->setSelection(risks.front().id);
    constexpr int columnWidth = 260;
    list->setGeometry(0, 0, columnWidth, list->heightForWidth(columnWidth));
    window.resize(columnWidth, 600);
    window.show();
    const RiskDetail& detail = list->detail();
    ASSERT_TRUE(waitUntil([&] { return !detail.excerpt().lines.empty(); }));
    // The height set earlier was computed before the excerpt had to be there. Now that its rows
    // are known, the list is asked again, and the events are processed so that the layout settles
    // before anything is measured.
    list->resize(columnWidth, list->heightForWidth(columnWidth));
    QCoreApplication::processEvents();
    auto* block = detail.findChild<GcodeExcerptBlock*>();
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(block->isVisible());

    std::size_t rows = 0;
    for (const QStringList& line : block->wrappedLines(block->width()))
        rows += static_cast<std::size_t>(line.size());
    // A precondition for the rest: if no line wrapped at this width, the checks below would pass
    // without testing any growth.
    ASSERT_GT(rows, detail.excerpt().lines.size()) << "the Cura line wraps at this width";
    EXPECT_GE(block->height(), block->heightForWidth(block->width())) << "every wrapped row has room";
    // The block may sit several widgets deep, so its corner is mapped into the list's coordinates
    // before it is compared with the detail's rectangle.
    const QRect blockInList(block->mapTo(list, QPoint(0, 0)), block->size());
    EXPECT_TRUE(QRect(detail.geometry()).contains(blockInList)) << "the box lies inside the detail";
    EXPECT_LE(detail.geometry().bottom(), list->height() - 1) << "and the detail inside the list";

    // The last line's text is drawn above the box's bottom padding.
    const QImage picture = block->grab().toImage();
    // Two pixels above the bottom edge lies padding, where no text is drawn, so this pixel gives
    // the colour that counts as empty.
    const QColor background = picture.pixelColor(picture.width() / 2, picture.height() - 2);
    // Each row with a differing pixel overwrites the value, which leaves the lowest one. If
    // nothing is drawn it stays -1 and the check against half the height fails.
    int lowestInk = -1;
    for (int y = 0; y < picture.height(); ++y) {
        // The left 60 and the right 8 pixels are left out, so that only what is drawn in the
        // text's own column counts.
        for (int x = 60; x < picture.width() - 8; ++x) {
            if (picture.pixelColor(x, y) != background) {
                lowestInk = y;
                break;
            }
        }
    }
    test::keepPicture(picture, QStringLiteral("StratavueAnalysis"), QStringLiteral("risk-detail-excerpt-260"));
    EXPECT_GT(lowestInk, picture.height() / 2) << "the last rows are drawn";
    EXPECT_LT(lowestInk, picture.height() - 4) << "inside the box";
}

} // namespace
} // namespace stratavue
