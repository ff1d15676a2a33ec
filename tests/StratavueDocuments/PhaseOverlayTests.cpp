/*
 * Checks the overlay that covers a document window while its file is read or after reading has
 * failed, and the text and bar of its loading card. The status text comes from a static function,
 * so it is tested from a table without widgets. The widget tests call ensureApplication before
 * they build anything, then drive the overlay through showLoading, showFailure and showNothing and
 * watch which card is visible. Key presses are sent to the window, and signal spies count what the
 * overlay asks of its owner.
 */
#include "Stratavue/Documents/DocumentPhaseOverlay.h"
#include "Stratavue/Documents/FailureView.h"
#include "Stratavue/Documents/LoadingView.h"

#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace stratavue;

namespace {

PrintHeader headerWithSlicer(std::string name)
{
    PrintHeader header;
    header.slicer = SlicerInfo{SlicerInfo::Flavor::prusaSlicer, std::move(name), std::string("2.8.1")};
    return header;
}

} // namespace

TEST(LoadingView, StatusLineIsTheFirstThatApplies)
{
    const QLocale french(QLocale::French, QLocale::France);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        const char* name;
        std::int64_t segments;
        std::int64_t layers;
        std::optional<PrintHeader> header;
        QLocale locale;
        QString expected;
    };
    // A layer count above zero decides first, then a segment count, then a non-empty slicer name,
    // and last the plain reading text: 1234567 segments with a PrusaSlicer header give the
    // analysis text, not the file one. Segments are grouped by the locale, with U+202F in French,
    // while the layer number 12345 stays ungrouped.
    const std::vector<Case> cases = {
        {"nothing yet", 0, 0, std::nullopt, french, QStringLiteral("Lecture du fichier…")},
        {"header without slicer", 0, 0, PrintHeader{}, french, QStringLiteral("Lecture du fichier…")},
        {"header naming a slicer", 0, 0, headerWithSlicer("PrusaSlicer"), french,
         QStringLiteral("Fichier PrusaSlicer")},
        {"slicer with an empty name", 0, 0, headerWithSlicer(""), french, QStringLiteral("Lecture du fichier…")},
        {"segments counted", 1234567, 0, headerWithSlicer("PrusaSlicer"), english,
         QStringLiteral("Analyse… 1,234,567 segments")},
        {"segments in French", 1234567, 0, std::nullopt, french,
         QStringLiteral("Analyse… 1\u202f234\u202f567 segments")},
        {"first layer built", 1234567, 1, headerWithSlicer("PrusaSlicer"), english,
         QStringLiteral("Couche 1 · 1,234,567 segments")},
        {"layers and no segments", 0, 12345, std::nullopt, english, QStringLiteral("Couche 12345 · 0 segments")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadingView::statusText(c.segments, c.layers, c.header, c.locale), c.expected);
    }
}

TEST(LoadingView, BarIsDeterminateOnlyWithAFraction)
{
    test::ensureApplication();
    LoadingView view;
    QProgressBar* bar = view.progressBar();
    // A Qt progress bar whose minimum and maximum are both 0 shows a busy indicator, so a maximum
    // of 0 stands for an unknown total.
    EXPECT_EQ(bar->maximum(), 0) << "indeterminate at the start";
    view.setFraction(0.25);
    EXPECT_EQ(bar->maximum(), LoadingView::barSteps);
    EXPECT_EQ(bar->value(), LoadingView::barSteps / 4);
    view.setFraction(std::nullopt);
    EXPECT_EQ(bar->maximum(), 0) << "a reading report without a total";
    view.setFraction(1.7);
    EXPECT_EQ(bar->value(), LoadingView::barSteps) << "the bar never runs past its end";
}

TEST(LoadingView, FileTextsStayPlain)
{
    test::ensureApplication();
    LoadingView view;
    view.setHeader(headerWithSlicer("<b>Slicer</b> & co"));
    // The slicer's name comes from the print's header. Under QLabel's default automatic format its
    // tags would be rendered as bold text.
    EXPECT_EQ(view.statusLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view.statusLabel()->text(), QStringLiteral("Fichier <b>Slicer</b> & co"));
}

TEST(DocumentPhaseOverlay, ShowsTheScreenOfThePhase)
{
    test::ensureApplication();
    QWidget window;
    window.resize(800, 600);
    // The window is the parent and deletes the overlay. No layout holds it, hence the resize by
    // hand.
    auto* overlay = new DocumentPhaseOverlay(&window);
    overlay->resize(window.size());
    window.show();
    EXPECT_FALSE(overlay->isVisible()) << "nothing while ready";

    overlay->showLoading();
    // isVisible needs the parents to be shown as well, which is why the window was shown before
    // the first check.
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(overlay->loadingView()->isVisible());
    EXPECT_FALSE(overlay->failureView()->isVisible());

    overlay->showFailure(ParseError::unreadable("piece.gcode"));
    EXPECT_TRUE(overlay->failureView()->isVisible());
    EXPECT_FALSE(overlay->loadingView()->isVisible());
    EXPECT_EQ(overlay->failureView()->messageLabel()->text(), QStringLiteral("Fichier illisible\u00a0: piece.gcode"));

    overlay->showFailure(ParseError::corruptArchive("crc"));
    EXPECT_FALSE(overlay->failureView()->messageLabel()->text().contains(QStringLiteral("crc")))
        << "the reason is not shown";

    overlay->showNothing();
    EXPECT_FALSE(overlay->isVisible());
}

TEST(DocumentPhaseOverlay, EscapeCancelsAndTheFailureOffersAnotherFile)
{
    test::ensureApplication();
    QWidget window;
    window.resize(800, 600);
    auto* overlay = new DocumentPhaseOverlay(&window);
    overlay->resize(window.size());
    QSignalSpy cancelled(overlay, &DocumentPhaseOverlay::cancelRequested);
    QSignalSpy openAnother(overlay, &DocumentPhaseOverlay::openAnotherRequested);
    window.show();
    window.activateWindow();
    overlay->showLoading();
    // The press is sent once the window is active; if it does not become active, the test stops
    // here instead of reporting a missing signal.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    EXPECT_TRUE(overlay->loadingView()->cancelButton()->isVisible());
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 1);

    overlay->showFailure(ParseError::emptyFile());
    // The same key as before, now on the failure card: the spy's count has to stay at 1.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 1) << "the cancel key belongs to the loading card only";
    overlay->failureView()->openAnotherButton()->click();
    EXPECT_EQ(openAnother.count(), 1);
}
