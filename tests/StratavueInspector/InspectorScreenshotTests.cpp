#include "tests/StratavuePlayer/PlayerTestSupport.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestArtifacts.h"

#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/PrintJobLoader.h"
#include "GcodeCore/STLSlicer.h"
#include "Stratavue/Analysis/AnalysisHeader.h"
#include "Stratavue/Analysis/AnalysisRepository.h"
#include "Stratavue/Analysis/AnalysisTab.h"
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Analysis/RiskList.h"
#include "Stratavue/Analysis/RiskPresentation.h"
#include "Stratavue/Analysis/RiskRow.h"
#include "Stratavue/App/AppLocale.h"
#include "Stratavue/Inspector/InspectorRow.h"
#include "Stratavue/Inspector/InspectorView.h"
#include "Stratavue/Inspector/SummaryTab.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <span>

using namespace stratavue;
using namespace stratavue::test;

namespace {

// Saves the window's picture among the test artefacts; something must have been drawn.
void keepPicture(QWidget& window, const QString& name)
{
    QCoreApplication::processEvents();
    const QImage picture = window.grab().toImage();
    EXPECT_TRUE(test::hasDrawing(picture)) << name.toStdString();
    test::keepPicture(picture, QStringLiteral("StratavueInspector"),
                      name + QLatin1Char('-') + QGuiApplication::platformName());
}

} // namespace

// Every tab of the inspector on a real print, hosted in a plain window.
TEST(InspectorScreenshots, EveryTabOnTheCuraCube)
{
    ensureApplication();
    QLocale::setDefault(interfaceLocale());
    const auto job = loadFixtureJob("cube-cura-0.2mm.gcode");
    ASSERT_NE(job, nullptr);
    TestSettings settings;
    RecordingScene scene;
    PlayerController controller(job, scene, settings.settings);
    ASSERT_TRUE(waitUntil([&] { return controller.kinematics().has_value(); }));
    controller.playback().setPosition(0.4);

    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* inspector = new InspectorView(controller, QStringLiteral("studio"), &window);
    AnalysisViewModel analysis(job, MaterialProfile::builtIn(), MaterialProfile::builtIn().front(),
                               std::make_shared<EngineAnalysisRepository>());
    inspector->setAnalysis(
        analysis, [](const Risk&) {}, nullptr);
    analysis.run();
    ASSERT_TRUE(waitUntil([&] { return analysis.report().has_value(); }));
    layout->addWidget(inspector);
    window.resize(inspector->sizeHint().width(), 760);
    window.show();
    // The window goes before the analysis it shows.
    const auto closeWindow = qScopeGuard([&] { delete inspector; });
    for (const InspectorView::Tab tab : InspectorView::allTabs) {
        inspector->setTab(tab);
        keepPicture(window, QStringLiteral("inspector-") + InspectorView::toString(tab));
    }
    // The narrowest column still shows everything.
    window.resize(inspector->minimumWidth(), 760);
    inspector->setTab(InspectorView::Tab::studio);
    keepPicture(window, QStringLiteral("inspector-studio-narrow"));
    inspector->setTab(InspectorView::Tab::summary);
    keepPicture(window, QStringLiteral("inspector-summary-narrow"));
}

// The summary of a print whose file declares no time, its time comments taken out: while the
// re-timing runs the duration says that it is computed; then it is the re-timed one, said so,
// and the breakdown adds up to it.
TEST(InspectorScreenshots, SummaryOfAPrintWithoutADeclaredTime)
{
    ensureApplication();
    QLocale::setDefault(interfaceLocale());
    QFile file(QString::fromStdString(fixturePath("cube-cura-0.2mm.gcode").string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith(";TIME"))
            text += line + '\n';
    }
    const auto bytes = std::as_bytes(std::span(text.constData(), static_cast<std::size_t>(text.size())));
    const auto job = std::make_shared<const PrintJob>(
        GcodeParser().parseSynchronously(bytes, std::filesystem::path("cube-cura-0.2mm.gcode")));
    ASSERT_EQ(job->durationSource, PrintJob::DurationSource::computed);
    TestSettings settings;
    RecordingScene scene;
    PlayerController controller(job, scene, settings.settings);
    ASSERT_TRUE(waitUntil([&] { return controller.kinematics().has_value(); }));

    const auto shot = [&](const PrintDuration& duration, const std::optional<MotionKinematics::Schedule>& kinematics,
                          const QString& name) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(16, 12, 16, 12);
        auto* tab = new SummaryTab(*job, duration, std::nullopt, kinematics, &window);
        layout->addWidget(tab);
        layout->addStretch(1);
        window.resize(260, 520);
        window.show();
        const auto rows = tab->findChildren<InspectorRow*>();
        ASSERT_GE(rows.size(), 2);
        EXPECT_EQ(rows[1]->value(), SummaryTab::durationValue(duration));
        keepPicture(window, name);
    };
    shot(PrintDuration::of(*job, nullptr), std::nullopt, QStringLiteral("inspector-summary-computing"));
    shot(controller.printDuration(), controller.kinematics(), QStringLiteral("inspector-summary-computed"));
    EXPECT_TRUE(SummaryTab::durationValue(controller.printDuration()).endsWith(AppStrings::durationFromStratavue()));
}

// The studio tab with the plate overflow notice and its offer of the file's printer.
TEST(InspectorScreenshots, StudioWithThePlateOverflowNotice)
{
    ensureApplication();
    QLocale::setDefault(interfaceLocale());
    const auto cube = loadFixtureJob("cube-cura-0.2mm.gcode");
    ASSERT_NE(cube, nullptr);
    auto wide = std::make_shared<PrintJob>(*cube);
    wide->bounds.expand(wide->bounds.min + glm::vec3(280.0f, 20.0f, 0.0f));
    wide->printerModel = "Creality K1 Max";
    TestSettings settings;
    RecordingScene scene;
    PlayerController controller(wide, scene, settings.settings);
    controller.selectPrinter(PrinterPreset::preset(QStringLiteral("prusa-mk4")));

    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* inspector = new InspectorView(controller, QStringLiteral("studio"), &window);
    layout->addWidget(inspector);
    window.resize(inspector->minimumWidth(), 560);
    window.show();
    keepPicture(window, QStringLiteral("inspector-studio-overflow"));
}

// The studio tab of a Prusa MINI file: no preset is a MINI, so the plate is the file's own bed on
// the custom row, never the default MK4's.
TEST(InspectorScreenshots, StudioOfAPrusaMiniShowsItsOwnBed)
{
    ensureApplication();
    QLocale::setDefault(interfaceLocale());
    const auto job = loadFixtureJob("real/mini_cube_prusaslicer2.6.0_mini.gcode");
    ASSERT_NE(job, nullptr);
    TestSettings settings;
    RecordingScene scene;
    PlayerController controller(job, scene, settings.settings);
    EXPECT_EQ(controller.printer().id, QStringLiteral("custom"));
    EXPECT_EQ(controller.printer().bed, glm::vec2(180.0f, 180.0f));
    EXPECT_EQ(controller.printerName(), QStringLiteral("MINI"));

    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* inspector = new InspectorView(controller, QStringLiteral("studio"), &window);
    layout->addWidget(inspector);
    window.resize(inspector->minimumWidth(), 560);
    window.show();
    QCoreApplication::processEvents();
    bool shown = false;
    for (const QComboBox* picker : inspector->findChildren<QComboBox*>()) {
        if (picker->currentData().toString() == QStringLiteral("custom")) {
            shown = true;
            EXPECT_EQ(picker->currentText(), AppStrings::printerPresetCustom());
        }
    }
    EXPECT_TRUE(shown) << "the printer picker shows the custom row";
    keepPicture(window, QStringLiteral("inspector-studio-prusa-mini"));
}

// The inspector in its narrowest column on the bracket, whose analysis finds risks of all three
// severities: every page lies within the scroll area's width (nothing under its scroll bar), the
// counts and the profile picker are whole, and every risk row shows its layers whole.
TEST(InspectorScreenshots, TheBracketsAnalysisFitsTheNarrowestColumn)
{
    ensureApplication();
    QLocale::setDefault(interfaceLocale());
    // The two brackets printed one after the other: risks of every severity, once the slicer's own
    // limits are read (the single bracket's slowed layers are no warning then).
    const auto job = loadFixtureJob("bracket60-prusaslicer-0.2mm-sequential.gcode");
    ASSERT_NE(job, nullptr);
    TestSettings settings;
    RecordingScene scene;
    PlayerController controller(job, scene, settings.settings);
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* inspector = new InspectorView(controller, QStringLiteral("analysis"), &window);
    AnalysisViewModel analysis(job, MaterialProfile::builtIn(), MaterialProfile::builtIn().front(),
                               std::make_shared<EngineAnalysisRepository>());
    inspector->setAnalysis(
        analysis, [](const Risk&) {}, nullptr);
    analysis.run();
    ASSERT_TRUE(waitUntil([&] { return analysis.report().has_value(); }, std::chrono::seconds(120)));
    for (const Severity severity : {Severity::info, Severity::warning, Severity::critical})
        ASSERT_GT(analysis.count(severity), 0) << "the bracket has risks of every severity";
    const auto closeWindow = qScopeGuard([&] { delete inspector; });
    layout->addWidget(inspector);
    window.resize(inspector->minimumWidth(), 760);
    window.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(inspector->width(), 260);

    auto* scroll = inspector->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // The viewport as the page shown has it: a long page has a scroll bar, a short one none.
    const auto insideViewport = [&](const QWidget* widget) {
        const QRect viewport = scroll->viewport()->rect();
        const QRect shown(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
        return shown.left() >= viewport.left() && shown.right() <= viewport.right();
    };
    for (const InspectorView::Tab tab : InspectorView::allTabs) {
        SCOPED_TRACE(InspectorView::toString(tab).toStdString());
        inspector->setTab(tab);
        QCoreApplication::processEvents();
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    }

    inspector->setTab(InspectorView::Tab::analysis);
    QCoreApplication::processEvents();
    auto* tab = inspector->page(InspectorView::Tab::analysis)->findChild<AnalysisTab*>();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->header().countTexts().size(), 3);
    for (const QLabel* label : tab->header().findChildren<QLabel*>()) {
        if (label->isHidden() || label->text().isEmpty())
            continue;
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_GE(label->width(), label->sizeHint().width());
        EXPECT_TRUE(insideViewport(label));
    }
    for (const QWidget* control : {static_cast<QWidget*>(tab->header().findChild<QToolButton*>()),
                                   static_cast<QWidget*>(tab->header().findChild<QComboBox*>())}) {
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(insideViewport(control)) << control->metaObject()->className();
        EXPECT_GE(control->width(), control->minimumSizeHint().width()) << control->metaObject()->className();
    }
    const RiskList& list = tab->riskList();
    ASSERT_GT(list.rowCount(), 0u);
    for (std::size_t row = 0; row < list.rowCount(); ++row) {
        const Risk& risk = list.riskAt(row);
        const RiskRow::ShownTexts shown = list.riskRow(row).shownTexts(list.width(), list.font());
        const auto& members = list.rowMembers(row);
        if (members.size() == 1) {
            EXPECT_EQ(shown.layers, RiskPresentation::layerText(risk)) << row;
        }
        // A long name wraps onto a second line rather than being cut.
        EXPECT_EQ(shown.titleRest.isEmpty() ? shown.title : shown.title + QLatin1Char(' ') + shown.titleRest,
                  AppStrings::title(risk.kind))
            << row;
    }
    keepPicture(window, QStringLiteral("inspector-analysis-bracket-narrow"));
}

// The case's short list of risks the first time the analysis tab shows, at the inspector's own
// width: found while another tab showed, or while the analysis tab showed from the start. Every
// row, the last one with its measure line, lies whole within the list, and the list whole within
// the scroll area.
TEST(InspectorScreenshots, TheLastRiskKeepsItsMeasureOnFirstDisplay)
{
    ensureApplication();
    QLocale::setDefault(interfaceLocale());
    const auto job = loadFixtureJob("examples/case.gcode");
    ASSERT_NE(job, nullptr);
    struct Case {
        const char* name;
        const char* firstTab;
    };
    for (const Case& c : {Case{"found-behind-another-tab", "studio"}, Case{"found-in-view", "analysis"}}) {
        SCOPED_TRACE(c.name);
        TestSettings settings;
        RecordingScene scene;
        PlayerController controller(job, scene, settings.settings);
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* inspector = new InspectorView(controller, QString::fromLatin1(c.firstTab), &window);
        const auto closeWindow = qScopeGuard([&] { delete inspector; });
        layout->addWidget(inspector);
        window.resize(inspector->sizeHint().width(), 760);
        window.show();
        QCoreApplication::processEvents();
        AnalysisViewModel analysis(job, MaterialProfile::builtIn(), MaterialProfile::builtIn().front(),
                                   std::make_shared<EngineAnalysisRepository>());
        inspector->setAnalysis(
            analysis, [](const Risk&) {}, nullptr);
        analysis.run();
        ASSERT_TRUE(waitUntil([&] { return analysis.report().has_value(); }, std::chrono::seconds(120)));
        QCoreApplication::processEvents();
        inspector->setTab(InspectorView::Tab::analysis);
        // Layout requests travel up the widget tree one event-loop turn at a time.
        settle(std::chrono::milliseconds(300));
        ASSERT_EQ(inspector->width(), 320);

        auto* tab = inspector->page(InspectorView::Tab::analysis)->findChild<AnalysisTab*>();
        ASSERT_NE(tab, nullptr);
        const RiskList& list = tab->riskList();
        ASSERT_GT(list.rowCount(), 0u);
        const std::size_t last = list.rowCount() - 1;
        const QRect lastRow = list.rowRect(last);
        const RiskRow row = list.riskRow(last);
        EXPECT_EQ(lastRow.height(), row.height(list.width(), list.font())) << "the row is as tall as its texts";
        EXPECT_LE(lastRow.bottom(), list.height() - 1) << "the last row lies within the list";
        EXPECT_EQ(list.height(), list.heightForWidth(list.width()));
        EXPECT_FALSE(row.shownTexts(list.width(), list.font()).measure.isEmpty());
        // The measure line is on the screen: nothing of the row is cut by the scroll area.
        EXPECT_TRUE((QRegion(lastRow) - list.visibleRegion()).isEmpty()) << "the whole last row is in view";
        keepPicture(window, QStringLiteral("inspector-analysis-case-") + QString::fromLatin1(c.name));
    }
}

// The summary and the analysis of a real Klipper print (no warning) and of a print whose
// relative extrusion values are read as absolute, as its M82 says (its warning, and neither analysis nor score).
TEST(InspectorScreenshots, KlipperAndRelativeExtrusionPrints)
{
    ensureApplication();
    QLocale::setDefault(interfaceLocale());
    std::string relative = "M82\nG90\nG28\n";
    for (int layer = 1; layer <= 10; ++layer) {
        relative += "G1 Z" + std::to_string(0.2 * layer) +
                    "\nG1 X10 Y10 E0 F6000\nG1 X30 Y10 E0.5 F1200\nG1 X30 Y30 E0.5\nG1 X10 Y30 E0.5\nG1 X10 Y10 E0.5\n";
    }
    struct Case {
        const char* name;
        std::shared_ptr<const PrintJob> job;
        bool depositsNothing;
    };
    const Case cases[] = {
        {"klipper", loadFixtureJob("real-klipper/cura-5.9-klipper.gcode"), false},
        {"relative-extrusion",
         std::make_shared<const PrintJob>(GcodeParser().parseSynchronously(
             std::as_bytes(std::span(relative.data(), relative.size())), "relative.gcode", std::stop_token{})),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.job, nullptr);
        EXPECT_EQ(c.job->warnings.empty(), !c.depositsNothing);
        TestSettings settings;
        RecordingScene scene;
        PlayerController controller(c.job, scene, settings.settings);
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* inspector = new InspectorView(controller, QStringLiteral("summary"), &window);
        AnalysisViewModel analysis(c.job, MaterialProfile::builtIn(), MaterialProfile::builtIn().front(),
                                   std::make_shared<EngineAnalysisRepository>());
        inspector->setAnalysis(
            analysis, [](const Risk&) {}, nullptr);
        analysis.run();
        if (c.depositsNothing) {
            EXPECT_EQ(analysis.phase().kind, AnalysisPhase::Kind::failed);
        } else {
            ASSERT_TRUE(waitUntil([&] { return analysis.report().has_value(); }));
        }
        layout->addWidget(inspector);
        window.resize(inspector->sizeHint().width(), 760);
        window.show();
        const auto closeWindow = qScopeGuard([&] { delete inspector; });
        inspector->setTab(InspectorView::Tab::summary);
        keepPicture(window, QStringLiteral("inspector-summary-") + QString::fromLatin1(c.name));
        inspector->setTab(InspectorView::Tab::analysis);
        keepPicture(window, QStringLiteral("inspector-analysis-") + QString::fromLatin1(c.name));
    }
}
