#include "Stratavue/App/StratavueApp.h"
#include "Stratavue/Components/SegmentedControl.h"
#include "Stratavue/Documents/DocumentController.h"
#include "Stratavue/Documents/DocumentSheets.h"
#include "Stratavue/Documents/DocumentWindow.h"
#include "Stratavue/Documents/DocumentWorkspace.h"
#include "Stratavue/Export/ExportOptionsForm.h"
#include "Stratavue/Export/ExportSheet.h"
#include "Stratavue/Export/ExportViewModel.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Player/DocumentViewState.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Scene/ScenePreview.h"
#include "tests/support/SettledGrab.h"
#include "tests/support/TemporarySettings.h"
#include "tests/support/TestAppEnvironment.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/X11DocumentTest.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace stratavue;

namespace {

ExportSheet* openExportSheet(DocumentWindow& window)
{
    window.viewState()->setShowingExport(true);
    return qobject_cast<ExportSheet*>(window.sheets().openSheet());
}

using ScreenshotsOnX11 = test::X11DocumentTest;

} // namespace

// The export sheet over a real document on an X server, and real exports through it: a GIF of the
// print and a share card, written by the exporters themselves.
TEST_F(ScreenshotsOnX11, ExportSheet)
{
    app().settings().setAnalyzesOnOpen(false);
    DocumentWindow* window = openFixture("cube-prusaslicer-0.2mm.gcode");
    ASSERT_NE(window, nullptr);

    ExportSheet* sheet = openExportSheet(*window);
    ASSERT_NE(sheet, nullptr);
    // Opened as soon as the player is there: the window's 3D view, which takes an OpenGL surface
    // and would cover the sheet if it came later, is made before the sheet.
    if (ScenePreview::canDrawScene()) {
        EXPECT_NE(window->workspace()->scenePreview(), nullptr);
    }
    EXPECT_EQ(sheet->width(), ExportSheet::sheetWidth);
    keepWindow(sheet, QStringLiteral("export-video"));
    // The estimate measured on this machine, off the GUI thread, once the options rest.
    EXPECT_TRUE(test::waitUntil([&] { return sheet->model().estimateIsMeasured(); }, std::chrono::seconds(180)));
    keepWindow(sheet, QStringLiteral("export-video-measured"));

    ExportOptionsForm& form = *sheet->optionsForm();
    emit form.formatPicker()->activated(2);
    keepWindow(sheet, QStringLiteral("export-gif"));
    emit sheet->modePicker()->chosen(1);
    keepWindow(sheet, QStringLiteral("export-card"));

    // A short GIF, small enough for the software renderer; the sheet's own export path.
    emit sheet->modePicker()->chosen(0);
    ExportSettings settings = sheet->model().settings();
    settings.resolution = {320, 240};
    settings.duration = std::chrono::milliseconds(400);
    settings.frameRate = 30;
    sheet->model().setSettings(settings);
    QTemporaryDir folder;
    const std::filesystem::path gif = std::filesystem::path(folder.path().toStdString()) / "cube.gif";
    sheet->setChooseDestination([&](QWidget*, const QString& name, const QString& mimeType) {
        EXPECT_EQ(name, QStringLiteral("cube-prusaslicer-0.2mm.gif"));
        EXPECT_EQ(mimeType, QStringLiteral("image/gif"));
        return std::optional<std::filesystem::path>(gif);
    });
    sheet->exportPrint();
    EXPECT_TRUE(sheet->model().holdsActivity() || !sheet->model().isExporting());
    // Under way, with the time left once two frames are written.
    const auto twoFramesWritten = [&] {
        const auto& progress = sheet->model().progress();
        return progress && progress->stage == ExportProgress::Stage::rendering && progress->frame >= 2;
    };
    if (test::waitUntil([&] { return twoFramesWritten() || !sheet->model().isExporting(); },
                        std::chrono::seconds(120)) &&
        twoFramesWritten())
        keepWindow(sheet, QStringLiteral("export-running"));
    ASSERT_TRUE(test::waitUntil([&] { return sheet->model().stage().kind != ExportViewModel::Stage::Kind::running; },
                                std::chrono::seconds(120)));
    ASSERT_EQ(sheet->model().stage().kind, ExportViewModel::Stage::Kind::finished)
        << (sheet->model().failure() ? sheet->model().failure()->what() : "");
    keepWindow(sheet, QStringLiteral("export-finished"));
    QImageReader reader(QString::fromStdString(gif.string()));
    EXPECT_EQ(reader.imageCount(), 12);
    EXPECT_EQ(reader.size(), QSize(320, 240));
    sheet->accept();
    ASSERT_TRUE(test::waitUntil([&] { return !window->viewState()->isShowingExport(); }));

    // The share card, from a fresh presentation.
    sheet = openExportSheet(*window);
    ASSERT_NE(sheet, nullptr);
    emit sheet->modePicker()->chosen(1);
    const std::filesystem::path card = std::filesystem::path(folder.path().toStdString()) / "cube.png";
    sheet->setChooseDestination(
        [&](QWidget*, const QString&, const QString&) { return std::optional<std::filesystem::path>(card); });
    sheet->exportPrint();
    ASSERT_TRUE(test::waitUntil([&] { return sheet->model().stage().kind != ExportViewModel::Stage::Kind::running; },
                                std::chrono::seconds(120)));
    ASSERT_EQ(sheet->model().stage().kind, ExportViewModel::Stage::Kind::finished)
        << (sheet->model().failure() ? sheet->model().failure()->what() : "");
    const QImage written(QString::fromStdString(card.string()));
    EXPECT_EQ(written.size(), QSize(1200, 1200));
    test::keepPicture(written, QStringLiteral("StratavueApp"), QStringLiteral("export-card-written"));
    sheet->accept();
}
