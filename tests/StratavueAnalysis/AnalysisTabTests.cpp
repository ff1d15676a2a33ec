/*
 * Checks the analysis tab from the outside: a job and a scripted repository go in, and the tests
 * read what the widgets show. Many of them build a TabHarness, start the view model with run(),
 * wait until its phase or its risks reach the expected point, and then look at the header,
 * notices, messages and risk list. Risks travel from the script through the view model to the tab;
 * a click or a key goes the other way, to a callback, and does not change the selection by itself.
 * Some tests use RiskList or ScoreRing without a tab.
 */
#include "AnalysisTestSupport.h"

#include "Stratavue/Analysis/AnalysisHeader.h"
#include "Stratavue/Analysis/AnalysisMessage.h"
#include "Stratavue/Analysis/AnalysisNotice.h"
#include "Stratavue/Analysis/AnalysisProgressRow.h"
#include "Stratavue/Analysis/AnalysisStrings.h"
#include "Stratavue/Analysis/AnalysisTab.h"
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Analysis/RiskList.h"
#include "Stratavue/Analysis/RiskPresentation.h"
#include "Stratavue/Analysis/RiskRow.h"
#include "Stratavue/Analysis/ScoreRing.h"
#include "Stratavue/Model/AppStrings.h"
#include "tests/support/TestArtifacts.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontMetricsF>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace stratavue {
namespace {

using namespace test;
namespace S = AppStrings;

// Keeps a picture of the tab in that state among the test artefacts.
void keepPicture(QWidget& widget, const QString& name)
{
    // Layout requests travel up the widget tree one event-loop turn at a time.
    settle(std::chrono::milliseconds(150));
    // Qualified, because the function of the same name being defined here hides the one in test.
    test::keepPicture(widget.grab().toImage(), QStringLiteral("StratavueAnalysis"), name);
}

// Changes the material on a copy of the job evenJob returns, then shares the copy as const.
std::shared_ptr<const PrintJob> jobOf(FilamentInfo::Material material)
{
    PrintJob job = *evenJob(20, 4, 200.0);
    job.filament.material = material;
    return std::make_shared<const PrintJob>(std::move(job));
}

// PETG's values under the id "custom", so a text that names this profile shows that the id decides
// the name, not the thresholds.
MaterialProfile customProfile()
{
    MaterialProfile custom = MaterialProfile::petg();
    custom.id = "custom";
    return custom;
}

// A tab over a view model that plays a script, shown in a scroll area as the inspector does.
struct TabHarness {
    // The material matters only when no job is given. The fallback is the profile used when the
    // job's material has none of its own.
    explicit TabHarness(std::vector<Step> script, FilamentInfo::Material material = FilamentInfo::Material::pla,
                        MaterialProfile fallback = MaterialProfile::pla(),
                        std::shared_ptr<const PrintJob> job = nullptr)
    {
        ensureApplication();
        repository = std::make_shared<ScriptedRepository>(std::move(script));
        std::vector<MaterialProfile> profiles = MaterialProfile::builtIn();
        profiles.push_back(customProfile());
        analysis =
            std::make_unique<AnalysisViewModel>(job ? std::move(job) : jobOf(material), profiles, fallback, repository);
        // The scroll area takes ownership in setWidget, so the tab is not deleted here.
        tab = new AnalysisTab(*analysis, [this](const Risk& risk) { selected.push_back(risk); });
        tab->setReduceMotion(true);
        scroll.setWidget(tab);
        scroll.setWidgetResizable(true);
        scroll.resize(320, 700);
        scroll.show();
    }
    // A test may end while its run still waits at a gate, so the run is cancelled and the
    // repository released here, while the members are still alive.
    ~TabHarness()
    {
        analysis->cancel();
        repository->release();
    }

    // Asks whether the widget would show if the tab did, so the answer does not depend on the
    // window being on screen or on how far it is scrolled.
    bool shown(const QWidget& widget) const { return widget.isVisibleTo(tab); }

    // Members are initialised in this order, and the QScrollArea below is a widget, which needs
    // the application object. The constructor's body would create it too late.
    bool applicationReady = (ensureApplication(), true);
    std::shared_ptr<ScriptedRepository> repository;
    std::unique_ptr<AnalysisViewModel> analysis;
    // Declared after the view model so that it is destroyed first, and with it the tab, which
    // refers to the view model.
    QScrollArea scroll;
    AnalysisTab* tab = nullptr;
    std::vector<Risk> selected;
};

TEST(AnalysisTab, APrintThatDepositsNothingShowsWhyItHasNoScore)
{
    PrintJob job = *evenJob(20, 4, 200.0);
    // The warning, not the script, decides what shows: the script is empty, and the message's
    // description is the text of this warning.
    job.warnings.push_back(ParseWarning::noExtrusion());
    TabHarness h({}, FilamentInfo::Material::pla, MaterialProfile::pla(), std::make_shared<const PrintJob>(job));
    h.analysis->run();
    EXPECT_EQ(h.tab->header().scoreRing().score(), std::nullopt);
    EXPECT_TRUE(h.shown(h.tab->failureMessage()));
    EXPECT_EQ(h.tab->failureMessage().title(), S::analysisNothingDeposited());
    EXPECT_EQ(h.tab->failureMessage().description(), S::message(ParseWarning::noExtrusion()));
    EXPECT_FALSE(h.shown(h.tab->riskList()));
    EXPECT_FALSE(h.shown(h.tab->noRiskMessage()));
    keepPicture(h.scroll, QStringLiteral("analysis-tab-nothing-deposited"));
}

// A laser or milling job has no filament: no profile is offered for it, nor any guessed one.
TEST(AnalysisTab, AJobThatCommandsNoExtrusionShowsNoMaterialProfile)
{
    PrintJob job = *evenJob(20, 4, 200.0);
    job.filament.material = FilamentInfo::Material::unknown;
    job.warnings.push_back(ParseWarning::noExtrusionCommanded());
    TabHarness h({}, FilamentInfo::Material::unknown, MaterialProfile::pla(), std::make_shared<const PrintJob>(job));
    h.analysis->run();
    // Asserted so that the next check means something: a guess was made, and the notice is still
    // withheld.
    ASSERT_TRUE(h.analysis->profileWasGuessed());
    EXPECT_FALSE(h.shown(h.tab->guessedNotice()));
    EXPECT_FALSE(h.shown(h.tab->header().profilePicker()));
    EXPECT_TRUE(h.shown(h.tab->failureMessage()));
    EXPECT_EQ(h.tab->failureMessage().title(), S::analysisNothingDeposited());
    EXPECT_EQ(h.tab->failureMessage().description(), S::message(ParseWarning::noExtrusionCommanded()));
    EXPECT_EQ(h.tab->header().scoreRing().score(), std::nullopt);
    keepPicture(h.scroll, QStringLiteral("analysis-tab-no-extrusion-commanded"));

    // A print whose material has no profile still says which thresholds it takes.
    PrintJob print = *evenJob(20, 4, 200.0);
    print.filament.material = FilamentInfo::Material::unknown;
    TabHarness guessed({}, FilamentInfo::Material::unknown, MaterialProfile::pla(),
                       std::make_shared<const PrintJob>(print));
    // No run is started here: the notice and the picker follow from the job alone.
    EXPECT_TRUE(guessed.shown(guessed.tab->guessedNotice()));
    EXPECT_TRUE(guessed.shown(guessed.tab->header().profilePicker()));
}

TEST(AnalysisTab, BeforeAnyRun)
{
    // Nothing runs yet, so the controls are free, and the no-risk message stays hidden: an empty
    // list is no verdict before a run has ended.
    TabHarness h({});
    EXPECT_EQ(h.tab->header().scoreRing().score(), std::nullopt);
    EXPECT_TRUE(h.tab->header().countTexts().isEmpty());
    EXPECT_TRUE(h.tab->header().rerunButton().isEnabled());
    EXPECT_TRUE(h.tab->header().profilePicker().isEnabled());
    EXPECT_EQ(h.tab->header().profilePicker().currentText(), QStringLiteral("PLA"));
    EXPECT_FALSE(h.shown(h.tab->guessedNotice()));
    EXPECT_FALSE(h.shown(h.tab->degradedNotice()));
    EXPECT_FALSE(h.shown(h.tab->progressRow()));
    EXPECT_EQ(h.tab->riskList().rowCount(), 0u);
    EXPECT_FALSE(h.shown(h.tab->noRiskMessage()));
    EXPECT_FALSE(h.shown(h.tab->failureMessage()));
}

TEST(AnalysisTab, WhileRunningRisksArriveOneByOneAndTheControlsWait)
{
    const Risk critical = makeRisk(Severity::critical, 2);
    const Risk info = makeRisk(Severity::info, 5);
    // The gate holds the run open after the second risk, so the state checked below cannot move
    // on.
    TabHarness h({examined(0, 4), found(critical), found(info), gate()});
    h.analysis->run();
    ASSERT_TRUE(waitUntil([&] { return h.analysis->risks().size() == 2; }));
    EXPECT_TRUE(h.shown(h.tab->progressRow()));
    // examined(0, 4) reports the first of four layers, a quarter of the way, which the row shows
    // as 250.
    EXPECT_EQ(h.tab->progressRow().value(), 250);
    EXPECT_FALSE(h.tab->header().rerunButton().isEnabled());
    EXPECT_FALSE(h.tab->header().profilePicker().isEnabled());
    EXPECT_EQ(h.tab->riskList().rowCount(), 2u);
    EXPECT_EQ(h.tab->riskList().riskAt(0).id, critical.id);
    EXPECT_EQ(h.tab->header().countTexts(), (QStringList{QStringLiteral("1 critique"), QStringLiteral("1 info")}));
    keepPicture(h.scroll, QStringLiteral("analysis-tab-running"));

    // A cancel keeps the risks found so far and frees the controls.
    h.analysis->cancel();
    // Checked without waiting: cancel() has to bring the tab up to date before it returns.
    EXPECT_FALSE(h.shown(h.tab->progressRow()));
    EXPECT_EQ(h.tab->riskList().rowCount(), 2u);
    EXPECT_TRUE(h.tab->header().rerunButton().isEnabled());
    EXPECT_TRUE(h.tab->header().profilePicker().isEnabled());
}

TEST(AnalysisTab, FinishedRunsAndFailures)
{
    struct Case {
        const char* name;
        std::vector<Risk> risks;
        bool degraded;
        QStringList counts;
        bool listShown;
        bool noRiskShown;
        std::size_t rows; // the five seam infos share one
    };
    // The two criticals keep a row each and the five seam infos share one, which makes three rows,
    // while the counts in the header still speak of 2 and 5.
    std::vector<Risk> sevenRisks;
    for (int i = 0; i < 2; ++i)
        sevenRisks.push_back(makeRisk(Severity::critical, i));
    for (int i = 0; i < 5; ++i)
        sevenRisks.push_back(makeRisk(Severity::info, 10 + i, -1, RiskKind::seam));
    const std::vector<Case> cases{
        {"two critical and five info",
         sevenRisks,
         false,
         {QStringLiteral("2 critiques"), QStringLiteral("5 infos")},
         true,
         false,
         3},
        {"no risk", {}, false, {}, false, true, 0},
        {"degraded, no risk", {}, true, {}, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AnalysisReport report = makeReport(c.risks, MaterialProfile::pla(), c.degraded);
        TabHarness h({examined(0, 1), finished(report)});
        h.analysis->run();
        ASSERT_TRUE(waitUntil([&] { return h.analysis->phase().kind == AnalysisPhase::Kind::done; }));
        EXPECT_EQ(h.tab->header().scoreRing().score(), report.score);
        EXPECT_EQ(h.tab->header().countTexts(), c.counts);
        EXPECT_EQ(h.shown(h.tab->riskList()), c.listShown);
        EXPECT_EQ(h.tab->riskList().rowCount(), c.rows);
        EXPECT_EQ(h.shown(h.tab->noRiskMessage()), c.noRiskShown);
        EXPECT_EQ(h.tab->noRiskMessage().description(), S::analysisNoRiskDetail(QStringLiteral("PLA")));
        EXPECT_EQ(h.shown(h.tab->degradedNotice()), c.degraded);
        EXPECT_FALSE(h.shown(h.tab->progressRow()));

        // A new run clears the report: its notice goes.
        h.analysis->run();
        // Read right after run(), so the notice has to go when the run starts and not when its
        // first result comes.
        EXPECT_FALSE(h.shown(h.tab->degradedNotice()));
    }

    // An engine message with markup and an ampersand, none of which may reach the window.
    const QString error = QStringLiteral("<b>disque</b> plein & illisible");
    // A warning is found before the failure, so the list is hidden below because the run failed
    // and not because it is empty.
    TabHarness failed({found(makeRisk(Severity::warning, 1)), failure(error.toStdString())},
                      FilamentInfo::Material::unknown, customProfile());
    failed.analysis->run();
    ASSERT_TRUE(waitUntil([&] { return failed.analysis->phase().kind == AnalysisPhase::Kind::failed; }));
    EXPECT_TRUE(failed.shown(failed.tab->failureMessage()));
    EXPECT_EQ(failed.tab->failureMessage().title(), S::analysisFailed());
    // The engine's own words go to the log: the window says it in French.
    EXPECT_EQ(failed.tab->failureMessage().description(), S::analysisFailedDetail());
    EXPECT_FALSE(failed.shown(failed.tab->riskList()));
    // The guessed profile's notice names the custom profile and stays above the failure.
    EXPECT_TRUE(failed.shown(failed.tab->guessedNotice()));
    EXPECT_EQ(failed.tab->guessedNotice().text(), S::analysisProfileGuessed(S::profileCustomName()));
    keepPicture(failed.scroll, QStringLiteral("analysis-tab-failed"));
}

// A run stopped at its budget says so, in its own notice, beside the degraded one.
TEST(AnalysisTab, ARunStoppedAtItsBudgetSaysWhere)
{
    struct Case {
        const char* name;
        std::optional<AnalysisReport::BudgetStop> stop;
        bool degraded;
        QString text;
    };
    // The text is compared only for the stopped cases. It has a no-break space before the colon,
    // "couche" in the singular for 1 and in the plural for 1000, and numbers without a thousands
    // separator.
    const Case cases[] = {
        {"every layer examined", std::nullopt, false, {}},
        {"stopped after 1,000 of 25,000 layers", AnalysisReport::BudgetStop{1'000, 25'000}, false,
         QStringLiteral("Modèle trop complexe\u00a0: analyse arrêtée après 1000 couches sur 25000, les couches "
                        "suivantes ne sont pas vérifiées.")},
        {"stopped after the first layer, degraded too", AnalysisReport::BudgetStop{1, 50'000}, true,
         QStringLiteral("Modèle trop complexe\u00a0: analyse arrêtée après 1 couche sur 50000, les couches "
                        "suivantes ne sont pas vérifiées.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisReport report = makeReport({makeRisk(Severity::warning, 3)}, MaterialProfile::pla(), c.degraded);
        report.budgetStop = c.stop;
        TabHarness h({examined(0, 1), finished(report)});
        h.analysis->run();
        ASSERT_TRUE(waitUntil([&] { return h.analysis->phase().kind == AnalysisPhase::Kind::done; }));
        EXPECT_EQ(h.shown(h.tab->budgetNotice()), c.stop.has_value());
        EXPECT_EQ(h.shown(h.tab->degradedNotice()), c.degraded);
        if (c.stop) {
            EXPECT_EQ(h.tab->budgetNotice().text(), c.text);
            if (c.degraded)
                keepPicture(h.scroll, QStringLiteral("analysis-tab-stopped-at-budget"));
        }
        // A new run clears the report: its notice goes.
        h.analysis->run();
        EXPECT_FALSE(h.shown(h.tab->budgetNotice()));
    }
}

// A run stopped before the last layer vouches only for the layers it examined: no score for the whole
// print, and when it found nothing, a message that says on which layers.
TEST(AnalysisTab, ARunStoppedAtItsBudgetShowsNoScoreAndNoCleanVerdict)
{
    struct Case {
        const char* name;
        std::optional<AnalysisReport::BudgetStop> stop;
        std::vector<Risk> risks;
        std::optional<int> score;
        bool listShown;
        bool noRiskShown;
        std::optional<QString> partialTitle; // the scoped no-risk message, when shown
    };
    // One warning takes the score from 100 to 95, but a score shows only where every layer was
    // examined. After a stop the general no-risk message gives way to the partial one, and with a
    // risk found neither shows.
    const Case cases[] = {
        {"every layer examined, no risk", std::nullopt, {}, 100, false, true, std::nullopt},
        {"every layer examined, one warning",
         std::nullopt,
         {makeRisk(Severity::warning, 3)},
         95,
         true,
         false,
         std::nullopt},
        {"stopped after 1,000 of 25,000 layers, no risk",
         AnalysisReport::BudgetStop{1'000, 25'000},
         {},
         std::nullopt,
         false,
         false,
         QStringLiteral("Aucun risque détecté sur les 1000 premières couches")},
        {"stopped after the first layer, no risk",
         AnalysisReport::BudgetStop{1, 50'000},
         {},
         std::nullopt,
         false,
         false,
         QStringLiteral("Aucun risque détecté sur la première couche")},
        {"stopped after 1,000 layers, one warning",
         AnalysisReport::BudgetStop{1'000, 25'000},
         {makeRisk(Severity::warning, 3)},
         std::nullopt,
         true,
         false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisReport report = makeReport(c.risks, MaterialProfile::pla());
        // The report is made as for a whole run and marked as stopped afterwards, so the missing
        // score comes from the stop and not from the risks.
        report.budgetStop = c.stop;
        TabHarness h({examined(0, 1), finished(report)});
        h.analysis->run();
        ASSERT_TRUE(waitUntil([&] { return h.analysis->phase().kind == AnalysisPhase::Kind::done; }));
        EXPECT_EQ(h.tab->header().scoreRing().score(), c.score);
        EXPECT_EQ(h.shown(h.tab->riskList()), c.listShown);
        EXPECT_EQ(h.shown(h.tab->noRiskMessage()), c.noRiskShown);
        EXPECT_EQ(h.shown(h.tab->partialNoRiskMessage()), c.partialTitle.has_value());
        EXPECT_EQ(h.shown(h.tab->budgetNotice()), c.stop.has_value());
        if (c.partialTitle) {
            EXPECT_EQ(h.tab->partialNoRiskMessage().title(), *c.partialTitle);
            EXPECT_EQ(h.tab->partialNoRiskMessage().description(),
                      QStringLiteral("Analyse partielle avec le profil PLA."));
            // Only stopped cases have a partial title, so stop holds a value here.
            if (c.stop->examinedLayers == 1'000)
                keepPicture(h.scroll, QStringLiteral("analysis-tab-stopped-no-risk"));
        }
        // A new run clears the report: no verdict, no score until it ends.
        h.analysis->run();
        EXPECT_FALSE(h.shown(h.tab->partialNoRiskMessage()));
        EXPECT_EQ(h.tab->header().scoreRing().score(), std::nullopt);
    }
}

TEST(AnalysisTab, TheGuessedNoticeNamesTheProfilePickedLater)
{
    TabHarness h({}, FilamentInfo::Material::tpu, MaterialProfile::petg());
    // The notice names the fallback, PETG, until another profile is picked.
    EXPECT_EQ(h.tab->guessedNotice().text(), S::analysisProfileGuessed(QStringLiteral("PETG")));
    h.tab->header().profilePicker().setCurrentIndex(2); // ABS
    EXPECT_EQ(h.analysis->profile(), MaterialProfile::abs());
    // Picking a profile is enough to start a run; run() is not called here.
    EXPECT_TRUE(h.analysis->isRunning());
    EXPECT_EQ(h.tab->guessedNotice().text(), S::analysisProfileGuessed(QStringLiteral("ABS")));
}

// Risks found one by one go to their rows as they come: criticals first, warnings next, each as
// found, the infos of one kind in one row that counts them, whatever came before; the list ends
// as the report lists the same risks. A selected info is found in its kind's row.
TEST(AnalysisTab, FoundRisksGoToTheirRowsWarningsBeforeInfos)
{
    ensureApplication();
    const std::vector<Risk> found{
        makeRisk(Severity::info, 1, -1, RiskKind::seam),          makeRisk(Severity::info, 2, -1, RiskKind::seam),
        makeRisk(Severity::warning, 3, -1, RiskKind::overhang),   makeRisk(Severity::info, 4, -1, RiskKind::longLayer),
        makeRisk(Severity::info, 5, 9, RiskKind::seam),           makeRisk(Severity::critical, 6, -1, RiskKind::bridge),
        makeRisk(Severity::warning, 7, -1, RiskKind::speedSpike),
    };
    std::vector<Risk> risks;
    RiskList list([](const Risk&) {});
    list.setMaximumOverhangAngle(55.0);
    list.resize(300, 400);
    // The list is given the vector's address and the vector then grows. Its elements may move, but
    // the vector itself does not, so the pointer stays valid.
    list.reset(&risks, {});
    for (const Risk& risk : found) {
        // The risk goes into the vector first: append() takes no argument and has to find the new
        // risk there.
        risks.push_back(risk);
        list.append();
        // The rows computed afresh from all risks so far are the yardstick for the list that was
        // built up step by step.
        const auto expected = RiskPresentation::listedRows(risks, {});
        ASSERT_EQ(list.rowCount(), expected.size());
        for (std::size_t row = 0; row < expected.size(); ++row)
            EXPECT_EQ(list.rowMembers(row), expected[row].members) << risks.size() << " found, row " << row;
    }
    // Seven risks make five rows: the critical, the two warnings in the order found, the three
    // seam infos together, and the long layer.
    ASSERT_EQ(list.rowCount(), 5u);
    EXPECT_EQ(list.riskAt(0).kind, RiskKind::bridge);
    EXPECT_EQ(list.riskAt(1).kind, RiskKind::overhang);
    EXPECT_EQ(list.riskAt(2).kind, RiskKind::speedSpike);
    EXPECT_EQ(list.rowMembers(3).size(), 3u);
    const RiskRow::ShownTexts seams = list.riskRow(3).shownTexts(list.width(), list.font());
    EXPECT_EQ(seams.title, S::title(RiskKind::seam));
    // Layers are counted from 0 in a risk and from 1 on screen. The seams lie at 1, 2 and 5 to 9,
    // so the row speaks of 2 to 10.
    EXPECT_EQ(seams.layers, QStringLiteral("Couches 2 à 10"));
    EXPECT_EQ(seams.measure, QStringLiteral("3 constats de ce type"));
    EXPECT_EQ(list.riskRow(4).shownTexts(list.width(), list.font()).layers, QStringLiteral("Couche 5"));

    // The third seam, not the first of its row: the detail must show this very risk.
    list.setSelection(risks[4].id);
    EXPECT_TRUE(list.isSelectedRow(3));
    ASSERT_TRUE(list.detail().risk().has_value());
    EXPECT_EQ(list.detail().risk()->id, risks[4].id);
}

TEST(AnalysisTab, TheDetailShowsUnderTheSelectedRowOnly)
{
    std::vector<Risk> risks;
    for (int i = 0; i < 6; ++i)
        risks.push_back(makeRisk(Severity::warning, i, -1, RiskKind::bridge));
    TabHarness h({finished(makeReport(risks, MaterialProfile::pla()))});
    h.analysis->run();
    ASSERT_TRUE(waitUntil([&] { return h.analysis->phase().kind == AnalysisPhase::Kind::done; }));
    RiskList& list = h.tab->riskList();
    ASSERT_EQ(list.rowCount(), 6u);
    // The distance between rows while no detail is open, kept to check later that row 1 has not
    // moved.
    const int pitch = list.rowRect(1).top() - list.rowRect(0).top();
    EXPECT_FALSE(list.detail().isVisibleTo(&list));

    // A click only hands the risk to the host.
    QTest::mouseClick(&list, Qt::LeftButton, {}, list.rowRect(2).center());
    ASSERT_EQ(h.selected.size(), 1u);
    EXPECT_EQ(h.selected[0].id, list.riskAt(2).id);
    EXPECT_FALSE(list.detail().isVisibleTo(&list));

    // The test plays the host: it passes the choice to the view model, and the detail opens from
    // there.
    h.analysis->setSelection(list.riskAt(2).id);
    QApplication::processEvents();
    EXPECT_TRUE(list.detail().isVisibleTo(&list));
    EXPECT_EQ(list.detail().risk()->id, list.riskAt(2).id);
    EXPECT_GT(list.detail().geometry().top(), list.rowRect(2).bottom());
    EXPECT_LT(list.detail().geometry().bottom(), list.rowRect(3).top());
    EXPECT_EQ(list.rowRect(1).top(), pitch); // rows above do not move
    // The detail sits between two rows but belongs to none, and the rows pushed down by it are
    // still found at their new places.
    EXPECT_EQ(list.rowAt(list.detail().geometry().center()), std::nullopt);
    EXPECT_EQ(list.rowAt(list.rowRect(4).center()), 4u);

    h.analysis->setSelection(list.riskAt(0).id);
    EXPECT_EQ(list.detail().risk()->id, list.riskAt(0).id);
    EXPECT_LT(list.detail().geometry().bottom(), list.rowRect(1).top());

    // Up and Down choose the neighbouring rows.
    h.selected.clear();
    // The callback here does not change the selection, so both keys start from row 0: Down reports
    // row 1 and Up reports nothing. Had Down moved the selection, Up would have reported row 0.
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Up);
    ASSERT_EQ(h.selected.size(), 1u); // nothing above the first row
    EXPECT_EQ(h.selected[0].id, list.riskAt(1).id);

    // A new run clears the selection, and the detail with it.
    h.analysis->run();
    EXPECT_FALSE(list.detail().isVisibleTo(&list));
}

TEST(AnalysisTab, AThousandsOfRisksListDrawsOnlyTheRowsInView)
{
    std::vector<Step> script;
    std::vector<Risk> risks;
    for (int i = 0; i < 3000; ++i) {
        // Warnings, each a row of its own (infos of one kind would share one).
        risks.push_back(makeRisk(i % 7 == 0 ? Severity::critical : Severity::warning, i % 20, -1, RiskKind::seam));
        script.push_back(found(risks.back()));
    }
    // Keeps the run going, so that the list is tested as it grew risk by risk and not as a report
    // would fill it.
    script.push_back(gate());
    TabHarness h(script);
    h.scroll.resize(320, 400);
    h.analysis->run();
    ASSERT_TRUE(waitUntil([&] { return h.analysis->risks().size() == risks.size(); }));
    ASSERT_TRUE(waitUntil([&] { return h.tab->riskList().rowCount() == risks.size(); }));
    RiskList& list = h.tab->riskList();
    // Risk 2999 is a warning, since 2999 = 7 × 428 + 3, and the last one found, so it ends the
    // list.
    EXPECT_EQ(list.riskAt(2999).id, risks.back().id);
    // The list takes its full height inside the scroll area, which shows a part of it.
    EXPECT_TRUE(waitUntil([&] { return list.height() >= static_cast<int>(risks.size()) * list.rowHeight(); }));
    list.repaint();
    // Zero would mean that nothing was painted, and the upper limit would then prove nothing.
    // Below 40 of 3000 means that only the part in the 400-pixel window was drawn.
    EXPECT_GT(list.lastPaintedRows(), 0u);
    EXPECT_LT(list.lastPaintedRows(), 40u);
    EXPECT_EQ(h.tab->header().countTexts().size(), 2);
}

TEST(ScoreRing, TintsByScoreBand)
{
    struct Case {
        std::optional<int> score;
        QColor tint;
        double fraction;
        QString number;
    };
    // The tints are taken from the ring itself, so the test fixes where the bands change and not
    // the colours: green from 80, orange from 50, red below that and without a score.
    const QColor green = ScoreRing::tint(100);
    const QColor orange = ScoreRing::tint(79);
    const QColor red = ScoreRing::tint(std::nullopt);
    EXPECT_NE(green, orange);
    EXPECT_NE(orange, red);
    // Without a score the fraction is 0 and the number a dash, which tells it from a score of 0,
    // equally red.
    for (const auto& c : {Case{std::nullopt, red, 0.0, QStringLiteral("\u2014")},
                          Case{100, green, 1.0, QStringLiteral("100")}, Case{80, green, 0.8, QStringLiteral("80")},
                          Case{79, orange, 0.79, QStringLiteral("79")}, Case{50, orange, 0.5, QStringLiteral("50")},
                          Case{49, red, 0.49, QStringLiteral("49")}, Case{0, red, 0.0, QStringLiteral("0")}}) {
        SCOPED_TRACE(c.number.toStdString());
        EXPECT_EQ(ScoreRing::tint(c.score), c.tint);
        EXPECT_DOUBLE_EQ(ScoreRing::fraction(c.score), c.fraction);
        EXPECT_EQ(ScoreRing::numberText(c.score), c.number);
    }
}

// While the number counts up, its digits keep one width, so the number does not wobble.
TEST(ScoreRing, TheNumberHasDigitsOfOneWidth)
{
    ensureApplication();
    ScoreRing ring;
    const QFontMetricsF metrics(ring.numberFont());
    // Zero's width is the measure for the other nine digits, in the ring's own number font.
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        SCOPED_TRACE(digit);
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(digit)), zero);
    }
    EXPECT_GT(ring.numberFont().pointSizeF(), ring.font().pointSizeF()) << "still the large number";
}

TEST(ScoreRing, PixelsOfTheArcWithMotionReduced)
{
    ensureApplication();
    ScoreRing ring;
    // Without motion the arc stands at its end as soon as the score is set, so it can be probed at
    // once.
    ring.setReduceMotion(true);
    QPalette palette = ring.palette();
    // A plain white ground, so that what lies behind the ring is known when its pixels are read.
    palette.setColor(QPalette::Window, Qt::white);
    ring.setPalette(palette);
    ring.setAutoFillBackground(true);
    ring.resize(ring.sizeHint());
    ring.show();

    // Reads the pixel in the middle of the stroke at an angle measured clockwise from the top. The
    // y axis points down, hence the minus: 0° lies above the centre and 90° to its right. The
    // grabbed image is in device pixels, so the point is scaled by their ratio.
    const auto probe = [&](double degreesClockwiseFromTop) {
        const QImage image = ring.grab().toImage();
        const double radius = (ring.side() - ring.strokeWidth()) / 2.0;
        const double angle = degreesClockwiseFromTop * 3.14159265358979 / 180.0;
        const QPointF centre(ring.side() / 2.0, ring.side() / 2.0);
        const QPoint at = (centre + QPointF(radius * std::sin(angle), -radius * std::cos(angle))).toPoint() *
                          image.devicePixelRatio();
        return image.pixelColor(at);
    };
    // Full tint where the arc is, the pale track where it is not.
    const auto isFull = [](const QColor& seen, const QColor& tint) {
        // The margin on each channel leaves room for rounding and smoothing in the drawn arc.
        return std::abs(seen.red() - tint.red()) < 24 && std::abs(seen.green() - tint.green()) < 24 &&
               std::abs(seen.blue() - tint.blue()) < 24;
    };
    struct Case {
        std::optional<int> score;
        double at;
        bool arc;
    };
    // Each point of the score covers 3.6°: 25 reaches 90°, so 45° is on the arc and 180° is not;
    // 80 reaches 288°, between the probes at 200° and 300°. A score of 0 must leave no mark, even
    // at the top.
    for (const auto& c : {Case{0, 0.0, false}, Case{0, 180.0, false}, Case{25, 45.0, true}, Case{25, 180.0, false},
                          Case{100, 270.0, true}, Case{80, 300.0, false}, Case{80, 200.0, true}}) {
        SCOPED_TRACE(testing::Message() << "score " << c.score.value_or(-1) << " at " << c.at);
        ring.setScore(c.score);
        EXPECT_EQ(isFull(probe(c.at), ScoreRing::tint(c.score)), c.arc) << probe(c.at).name().toStdString();
    }
    // Without a score the ring is dimmed and speaks no value.
    ring.setScore(std::nullopt);
    EXPECT_TRUE(ring.accessibleDescription().isEmpty());
    ring.setScore(64);
    EXPECT_EQ(ring.accessibleDescription(), QStringLiteral("64"));
}

// Assistive tools meet every drawn row as an element of its own: a button read as the row's
// spoken text, selected when its risk is the chosen one; pressing it chooses the risk.
TEST(RiskList, EveryRowIsAnAccessibleElement)
{
    ensureApplication();
    // One critical and one info, already in listed order, so risk i is in row i.
    const std::vector<Risk> risks{makeRisk(Severity::critical, 2), makeRisk(Severity::info, 5, 7, RiskKind::seam)};
    std::vector<Uuid> chosen;
    RiskList list([&](const Risk& risk) { chosen.push_back(risk.id); });
    list.setMaximumOverhangAngle(55.0);
    list.reset(&risks, {});
    list.setSelection(risks[1].id);
    // The height is asked for after the selection is made, so that it can count the open detail as
    // well.
    list.resize(300, list.heightForWidth(300));
    list.show();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::List);
    ASSERT_EQ(element->childCount(), 3) << "two rows and the detail";
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* row = element->child(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::Button);
        EXPECT_EQ(row->text(QAccessible::Name),
                  RiskPresentation::accessibilityText(risks[static_cast<std::size_t>(i)], 55.0));
        EXPECT_EQ(row->state().selected, i == 1);
        EXPECT_EQ(element->indexOfChild(row), i);
        EXPECT_EQ(row->parent(), element);
        EXPECT_EQ(element->child(i), row) << "one element per row";
    }
    QAccessibleInterface* first = element->child(0);
    ASSERT_NE(first->actionInterface(), nullptr);
    // Row 1 is the selected one, so pressing row 0 shows that the pressed row decides what is
    // chosen.
    first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(chosen, std::vector<Uuid>{risks[0].id});
}

} // namespace
} // namespace stratavue
