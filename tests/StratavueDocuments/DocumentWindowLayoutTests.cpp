// The document window at the widths users give it, down to its own minimum: every pane whole, side
// by side, none drawn over another.
#include "GcodeCore/PrintJob.h"
#include "GcodeRender/SegmentPalette.h"
#include "Stratavue/Analysis/AnalysisHeader.h"
#include "Stratavue/Analysis/AnalysisTab.h"
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Analysis/RiskList.h"
#include "Stratavue/Analysis/RiskRow.h"
#include "Stratavue/Components/RenderColorConversion.h"
#include "Stratavue/Documents/DocumentSession.h"
#include "Stratavue/Documents/DocumentSheets.h"
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Documents/DocumentWorkspace.h"
#include "Stratavue/Documents/GcodePane.h"
#include "Stratavue/Documents/WindowStateStore.h"
#include "Stratavue/Inspector/InspectorView.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/PrintJobDocument.h"
#include "Stratavue/Model/PrintJournal.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Player/DocumentViewState.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Scene/ColorLegend.h"
#include "Stratavue/Scene/ColorLegendCard.h"
#include "Stratavue/Scene/ScenePreview.h"
#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

using namespace stratavue;

namespace {

struct LayoutFixture : ::testing::Test {
    test::TemporaryStore store;
    InMemoryKeyStore keys;
    StudioSettings settings{*store.settings, keys};
    PrintJournal journal{store.path(QStringLiteral("journal.json"))};
    InMemoryWindowStateStore states;
    std::unique_ptr<DocumentWindow> window;

    LayoutFixture() { test::ensureApplication(); }

    DocumentWorkspace* openCube()
    {
        return open(QStringLiteral(STRATAVUE_FIXTURES_DIR "/cube-prusaslicer-0.2mm.gcode"));
    }

    DocumentWorkspace* open(const QString& path)
    {
        settings.setAnalyzesOnOpen(false);
        DocumentWindow::Environment environment;
        environment.settings = &settings;
        environment.journal = &journal;
        environment.windowStates = &states;
        environment.store = store.settings.get();
        window = std::make_unique<DocumentWindow>(PrintJobDocument::open(path), std::move(environment));
        window->show();
        DocumentWorkspace* workspace = window->workspace();
        const bool ready =
            test::waitUntil([&] { return workspace->inspector() != nullptr && workspace->gcodePane() != nullptr; });
        return ready ? workspace : nullptr;
    }

    // After the layout took what changed in it, so that the window's minimum is the current one.
    void resizeTo(int width)
    {
        settle();
        window->resize(width, 800);
        settle();
    }
    static void settle()
    {
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    }

    // The panes shown, left to right, each within the window and right of the one before.
    void expectWholePanes(const std::vector<QWidget*>& panes) const
    {
        int right = 0;
        for (QWidget* pane : panes) {
            SCOPED_TRACE(pane->objectName().toStdString());
            const QRect shown(pane->mapTo(window.get(), QPoint(0, 0)), pane->size());
            EXPECT_GE(shown.left(), right) << "drawn over the pane before it";
            EXPECT_LE(shown.right(), window->width() - 1) << "beyond the window";
            EXPECT_GE(pane->width(), pane->minimumWidth()) << "narrower than its own minimum";
            right = shown.right() + 1;
        }
    }
};

TEST_F(LayoutFixture, EveryPaneStaysWholeAtEveryWidthTheWindowAllows)
{
    DocumentWorkspace* workspace = openCube();
    ASSERT_NE(workspace, nullptr);
    const std::vector<QWidget*> all{workspace->gcodePane(), workspace->sceneArea(), workspace->inspector()};
    for (const int width : {1280, 1000, 900, 800, 720, 0}) {
        SCOPED_TRACE(width);
        resizeTo(width);
        expectWholePanes(all);
    }
    // The window's own minimum is what its three panes need.
    resizeTo(0);
    const int smallest = window->width();
    EXPECT_GT(smallest, DocumentWindow::minimumContentSize.width());

    // Without the text pane the window may be narrower, down to its minimum content.
    DocumentViewState* view = window->session().viewState();
    ASSERT_NE(view, nullptr);
    view->setShowsGcodePane(false);
    resizeTo(0);
    EXPECT_LT(window->width(), smallest);
    EXPECT_GE(window->width(), DocumentWindow::minimumContentSize.width());
    expectWholePanes({workspace->sceneArea(), workspace->inspector()});

    // Shown again, the pane makes the window as wide as the three need.
    view->setShowsGcodePane(true);
    settle();
    EXPECT_GE(window->width(), smallest);
    expectWholePanes(all);
}

// A window-modal sheet takes the keys from the window it covers: the application's quit comes
// with it, so that Ctrl+Q quits from the export sheet at any stage, whether the window carries
// the quit in its menu bar, as a document window does, or among its own actions.
TEST_F(LayoutFixture, TheQuitKeyReachesASheet)
{
    DocumentWorkspace* workspace = openCube();
    ASSERT_NE(workspace, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return window->playerController() != nullptr; }));
    QAction other; // a window's own key stays with the window
    other.setShortcut(QKeySequence(Qt::Key_Space));
    window->addAction(&other);
    QMenu* file = window->menuBar()->addMenu(QStringLiteral("Fichier"));
    for (const bool inMenuBar : {true, false}) {
        SCOPED_TRACE(inMenuBar ? "in the menu bar" : "among the window's actions");
        QAction quit;
        quit.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        quit.setMenuRole(QAction::QuitRole);
        if (inMenuBar)
            file->addAction(&quit);
        else
            window->addAction(&quit);
        int quits = 0;
        QObject::connect(&quit, &QAction::triggered, [&quits] { ++quits; });

        window->session().viewState()->setShowingExport(true);
        QPointer<QDialog> sheet = window->sheets().openSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->actions().count(&quit), 1);
        EXPECT_FALSE(sheet->actions().contains(&other));
        QApplication::setActiveWindow(sheet);
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(quits, 1);
        sheet->reject();
        ASSERT_TRUE(test::waitUntil([&] { return sheet.isNull(); }));
    }
}

// The pictures people look at: the window at the widths asked, its own minimum among them.
TEST_F(LayoutFixture, NarrowWindowsKeepEveryPaneWholeOnX11)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (xvfb-run with QT_QPA_PLATFORM=xcb)";
    DocumentWorkspace* workspace = openCube();
    ASSERT_NE(workspace, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return window->playerController() != nullptr; }));
    for (const int width : {1280, 900, 800, 720}) {
        SCOPED_TRACE(width);
        resizeTo(width);
        QTest::qWait(1500); // the scene's picture of the new size
        ASSERT_TRUE(test::waitUntil(
            [&] { return workspace->scenePreview() != nullptr && workspace->scenePreview()->showsCompletePicture(); }));
        expectWholePanes({workspace->gcodePane(), workspace->sceneArea(), workspace->inspector()});
        test::keepPicture(window->grab().toImage(), QStringLiteral("documents"),
                          QStringLiteral("window-asked-%1-px").arg(width));
    }
}

// The analysis tab at the window's smallest width and at a usual one: every measure line whole,
// nothing cut, and no blank band between the header and the list.
TEST_F(LayoutFixture, TheAnalysisTabShowsItsMeasuresWholeAtTheSmallestWidthOnX11)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (xvfb-run with QT_QPA_PLATFORM=xcb)";
    // The two brackets printed one after the other have risks of every severity.
    DocumentWorkspace* workspace =
        open(QStringLiteral(STRATAVUE_FIXTURES_DIR "/bracket60-prusaslicer-0.2mm-sequential.gcode"));
    ASSERT_NE(workspace, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return window->analysis() != nullptr; }));
    window->analysis()->run();
    ASSERT_TRUE(
        test::waitUntil([&] { return window->analysis() && window->analysis()->report(); }, std::chrono::seconds(120)));
    InspectorView* inspector = workspace->inspector();
    inspector->setTab(InspectorView::Tab::analysis);
    auto* tab = inspector->page(InspectorView::Tab::analysis)->findChild<AnalysisTab*>();
    ASSERT_NE(tab, nullptr);
    for (const int asked : {0, 1280}) {
        SCOPED_TRACE(asked);
        resizeTo(asked);
        QTest::qWait(500);
        ASSERT_TRUE(test::waitUntil([&] { return workspace->scenePreview()->showsCompletePicture(); }));
        settle();
        test::keepPicture(window->grab().toImage(), QStringLiteral("documents"),
                          QStringLiteral("analysis-tab-%1-px").arg(window->width()));
        const RiskList& list = tab->riskList();
        ASSERT_GT(list.rowCount(), 0u);
        std::printf("[ MEASURED ] window %d px: analysis tab %d px wide\n", window->width(), tab->width());
        for (std::size_t row = 0; row < list.rowCount(); ++row) {
            const RiskRow shown = list.riskRow(row);
            const RiskRow::ShownTexts texts = shown.shownTexts(list.width(), list.font());
            EXPECT_FALSE(texts.measure.endsWith(QChar(0x2026))) << row << ": " << texts.measure.toStdString();
            EXPECT_FALSE(texts.measureRest.endsWith(QChar(0x2026))) << row << ": " << texts.measureRest.toStdString();
            EXPECT_EQ(list.rowRect(row).height(), shown.height(list.width(), list.font())) << row;
            EXPECT_FALSE(texts.layers.endsWith(QChar(0x2026))) << row << ": " << texts.layers.toStdString();
        }
        // The header's last row, then at most the layout's spacing and a notice or the list.
        const QWidget* header = &tab->header();
        int below = list.mapTo(tab, QPoint(0, 0)).y();
        for (const QWidget* child : tab->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child != header && child->isVisible() && child->y() > header->y())
                below = std::min(below, child->y());
        }
        const int headerBottom = header->y() + header->height();
        EXPECT_LE(below - headerBottom, tab->layout()->spacing()) << "a blank band under the header";
        EXPECT_EQ(list.height(), list.heightForWidth(list.width())) << "every row of the list shown";
    }
}

// Simplify3D before 4.1 names its features bare: in « Type de mouvement » the square is an outer
// perimeter, the purge line a print of its own, and the part is the square.
TEST_F(LayoutFixture, SimplifyThreeDsBareFeaturesShowAsTheirKindsOnX11)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (xvfb-run with QT_QPA_PLATFORM=xcb)";
    QString text = QStringLiteral("; G-Code generated by Simplify3D(R) Version 4.0.0\nG90\nM82\nG28\n"
                                  "G1 Z0.3 F1200\nG1 X10 Y5 F3000\nG1 X100 Y5 E10 F1000\nG92 E0\n");
    for (int layer = 1; layer <= 20; ++layer) {
        const double z = 0.3 * layer;
        text += QStringLiteral("; layer %1, Z = %2\n; outer perimeter\nG1 Z%2 F1200\nG1 X110 Y110 F3000\n"
                               "G1 X120 Y110 E%3 F1200\nG1 X120 Y120 E%4\nG1 X110 Y120 E%5\nG1 X110 Y110 E%6\n")
                    .arg(layer)
                    .arg(z)
                    .arg(layer * 2.0 - 1.5)
                    .arg(layer * 2.0 - 1.0)
                    .arg(layer * 2.0 - 0.5)
                    .arg(layer * 2.0);
    }
    const QString path = store.path(QStringLiteral("simplify3d-4.0.gcode"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    DocumentWorkspace* workspace = open(path);
    ASSERT_NE(workspace, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return window->playerController() != nullptr; }));
    const PrintJob& job = window->playerController()->job();

    // The square, all of it an outer perimeter; the purge line along the plate's front, of a kind
    // of its own.
    std::set<SegmentKind> squareKinds;
    std::set<SegmentKind> purgeKinds;
    for (const Layer& layer : job.layers) {
        for (const Segment& segment : layer.segments) {
            if (!isExtrusion(segment.kind) || segment.extrusion <= 0.0f)
                continue;
            (segment.from.x >= 109.0f && segment.to.x >= 109.0f ? squareKinds : purgeKinds).insert(segment.kind);
        }
    }
    EXPECT_EQ(squareKinds, std::set<SegmentKind>{SegmentKind::perimeterOuter});
    ASSERT_EQ(purgeKinds.size(), 1u);
    const SegmentKind purgeKind = *purgeKinds.begin();
    EXPECT_NE(purgeKind, SegmentKind::perimeterOuter);

    // The part is the square: 10 × 10 mm, not the purge line's 90 mm.
    EXPECT_NEAR(job.partBounds.min.x, 110.0, 0.5);
    EXPECT_NEAR(job.partBounds.max.x, 120.0, 0.5);
    EXPECT_NEAR(job.partBounds.min.y, 110.0, 0.5);
    EXPECT_NEAR(job.partBounds.max.y, 120.0, 0.5);

    // In « Type de mouvement » the legend names both kinds in their colours, and the scene draws
    // the square in the outer perimeter's.
    // A blue filament: what is drawn orange is drawn in the movement colours.
    window->playerController()->setFilamentColor(QColor(40, 90, 200));
    window->playerController()->setColorMode(ColorMode::movement);
    resizeTo(1280);
    ScenePreview* preview = workspace->scenePreview();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return preview->showsCompletePicture(); }, std::chrono::seconds(60)));
    settle();
    const SegmentPalette& palette = SegmentPalette::defaultPalette();
    const auto listed = [&](SegmentKind kind) {
        const std::vector<ColorLegend::Row>& rows = preview->legendCard().rows();
        return std::any_of(rows.begin(), rows.end(), [&](const ColorLegend::Row& row) {
            return row.label == AppStrings::title(kind) && row.color == toQColor(palette.color(kind));
        });
    };
    EXPECT_TRUE(listed(SegmentKind::perimeterOuter));
    EXPECT_TRUE(listed(purgeKind));

    const QImage picture = window->grab().toImage();
    test::keepPicture(picture, QStringLiteral("documents"), QStringLiteral("simplify3d-4.0-movement-kinds"));
    const QColor wall = toQColor(palette.color(SegmentKind::perimeterOuter));
    const QRect scene(preview->mapTo(window.get(), QPoint(0, 0)), preview->size());
    const QRect legend(preview->legendCard().mapTo(window.get(), QPoint(0, 0)), preview->legendCard().size());
    const qreal ratio = picture.devicePixelRatio();
    int wallPixels = 0;
    for (int y = scene.top(); y <= scene.bottom(); ++y) {
        for (int x = scene.left(); x <= scene.right(); ++x) {
            if (legend.contains(x, y))
                continue;
            // Lit and shaded, a surface keeps its colour's hue and much of its saturation.
            const QColor shown = picture.pixelColor(QPoint(int(x * ratio), int(y * ratio))).toHsv();
            if (std::abs(shown.hsvHue() - wall.hsvHue()) <= 8 && shown.hsvSaturation() >= 150 && shown.value() >= 80)
                ++wallPixels;
        }
    }
    EXPECT_GT(wallPixels, 200) << "the square drawn in the outer perimeter's colour";
}

} // namespace
