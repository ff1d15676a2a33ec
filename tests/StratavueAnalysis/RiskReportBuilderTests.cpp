/*
 * Checks the printable risk report built from an analysis and its print job: title line, score,
 * counts, rows, notice and footer. Expected rows are compared with those of the risk list, so that
 * the report and the screen stay in agreement. One test loads real fixture files, because the
 * footer depends on whether the job came from G-code or from a sliced model. The last one covers
 * the file name offered for saving.
 */
#include "AnalysisTestSupport.h"

#include "Stratavue/Analysis/AnalysisStrings.h"
#include "Stratavue/Analysis/RiskPresentation.h"
#include "Stratavue/Analysis/RiskReportBuilder.h"
#include "Stratavue/Analysis/RiskReportCommand.h"
#include "Stratavue/Model/AppStrings.h"

#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/PrintJobLoader.h"
#include "GcodeCore/STLSlicer.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace stratavue {
namespace {

using namespace test;
namespace S = AppStrings;

// Works on its own copy, so a finished report can be turned into a stopped one within the table
// below.
AnalysisReport stoppedAtBudget(AnalysisReport report, int examined, int layers)
{
    report.budgetStop = AnalysisReport::BudgetStop{examined, layers};
    return report;
}

TEST(RiskReportBuilder, FillsTheReportFromTheAnalysis)
{
    // The 12 layers of this job are what the subtitle shows. The 12,000 layers of a stopped case
    // come from the analysis and appear only in the notice.
    const auto job = evenJob(12, 2, 100.0);
    MaterialProfile custom = MaterialProfile::pla();
    // With this id the report uses the name for custom profiles, although all other values are
    // still those of PLA.
    custom.id = "custom";
    std::vector<Risk> severeAndMild;
    for (int i = 0; i < 2; ++i)
        severeAndMild.push_back(makeRisk(Severity::critical, i));
    // Layers run from {0, 3} to {4, 7}, so the joint row of the five infos spans 0 to 7 and reads
    // "Couches 1 à 8".
    for (int i = 0; i < 5; ++i)
        severeAndMild.push_back(makeRisk(Severity::info, i, i + 3, RiskKind::seam));
    const QDate date(2026, 12, 17);
    const QLocale french(QLocale::French, QLocale::France);

    struct Case {
        const char* name;
        AnalysisReport analysis;
        QString profileName;
        QStringList counts;
        std::optional<QString> notice;
        std::optional<int> score;          // none once stopped: it would not be the whole print's
        std::optional<QString> noRowsLine; // what a stopped run that found nothing says
    };
    // The first score is 45: the two criticals take off 50 and the five infos 5. A stopped run has
    // no score, and it gets the line for an empty list only if it found nothing. When a run is
    // both stopped and degraded, the notice about the stop comes first and a space joins the two.
    const std::vector<Case> cases{
        {"two critical, five info, custom profile",
         makeReport(severeAndMild, custom),
         S::profileCustomName(),
         {QStringLiteral("2 critiques"), QStringLiteral("5 infos")},
         std::nullopt,
         100 - 50 - 5,
         std::nullopt},
        {"no risk, PETG, degraded",
         makeReport({}, MaterialProfile::petg(), true),
         QStringLiteral("PETG"),
         {},
         S::analysisDegraded(),
         100,
         std::nullopt},
        {"stopped at its budget, degraded too",
         stoppedAtBudget(makeReport({}, MaterialProfile::petg(), true), 400, 12'000),
         QStringLiteral("PETG"),
         {},
         S::analysisStoppedAtBudget(400, 12'000) + QLatin1Char(' ') + S::analysisDegraded(),
         std::nullopt,
         QStringLiteral("Aucun risque détecté sur les 400 premières couches")},
        {"stopped at its budget",
         stoppedAtBudget(makeReport(severeAndMild, custom), 1, 12),
         S::profileCustomName(),
         {QStringLiteral("2 critiques"), QStringLiteral("5 infos")},
         QStringLiteral("Modèle trop complexe\u00a0: analyse arrêtée après 1 couche sur 12, les couches suivantes ne "
                        "sont pas vérifiées."),
         std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RiskReport report =
            RiskReportBuilder::report(c.analysis, *job, QStringLiteral("part.gcode"), date, french);
        EXPECT_EQ(report.title, QStringLiteral("part.gcode"));
        EXPECT_EQ(report.subtitle, QStringLiteral("12 couches · profil %1 · 17 déc. 2026").arg(c.profileName));
        EXPECT_EQ(report.score, c.score);
        EXPECT_EQ(report.noRowsLine, c.noRowsLine);
        EXPECT_EQ(QStringList(report.counts.begin(), report.counts.end()), c.counts);
        // As the analysis tab lists them: the seam infos in one row.
        EXPECT_EQ(report.rows.size(), RiskPresentation::listedRows(c.analysis.risks, {}).size());
        if (!c.analysis.risks.empty()) {
            // Two criticals with a row each, plus one row for all the infos. It is an ASSERT
            // because the checks on back() need a row to look at.
            ASSERT_EQ(report.rows.size(), 3u);
            EXPECT_EQ(report.rows.back().measure, QStringLiteral("5 constats de ce type"));
            EXPECT_EQ(report.rows.back().layers, QStringLiteral("Couches 1 à 8"));
        }
        EXPECT_EQ(report.notice, c.notice);
        EXPECT_EQ(report.footer, S::reportFooter());
        // Tested before the call below, since the report holds a function that makes the text for
        // however many rows are left out.
        ASSERT_TRUE(report.overflow);
        EXPECT_EQ(report.overflow(12), QStringLiteral("et 12 autres"));
    }
}

// A model's report is made from the model the application cut into layers: its footer says so.
TEST(RiskReportBuilder, TheFooterNamesWhatTheReportWasMadeFrom)
{
    struct Case {
        const char* fixture;
        QString footer;
    };
    for (const Case& c :
         {Case{"cube20.stl", S::reportFooterModel()}, Case{"cube-prusaslicer-0.2mm.gcode", S::reportFooter()}}) {
        SCOPED_TRACE(c.fixture);
        const std::vector<std::byte> bytes = readWholeFile(fixturePath(c.fixture));
        // An unreadable or missing fixture gives no bytes; stopping here names the file instead of
        // failing later in the loader.
        ASSERT_FALSE(bytes.empty()) << "missing fixture " << c.fixture;
        const PrintJob job =
            PrintJobLoader::jobSynchronously(bytes, fixturePath(c.fixture), GcodeParser{}, STLSlicer{});
        const RiskReport report = RiskReportBuilder::report(makeReport({}, MaterialProfile::pla()), job,
                                                            QString::fromLatin1(c.fixture), QDate(2026, 12, 17));
        EXPECT_EQ(report.footer, c.footer);
    }
    // Without this, the loop would also pass if both footers had the same wording and the choice
    // between them were broken.
    EXPECT_NE(S::reportFooterModel(), S::reportFooter());
}

// Here a single risk is turned into a row, with the profile's angle passed in as 55.
TEST(RiskReportBuilder, RowsReadLikeTheRiskList)
{
    const QLocale french(QLocale::French, QLocale::France);
    constexpr double degree = std::numbers::pi / 180.0;
    struct Case {
        const char* name;
        Risk risk;
        RiskReport::Row row;
    };
    // At 60° the share is about 77.0 % and at 55° about 63.5 %; the row has to lead both back to
    // the angles they were made from. In the second case the last two numbers are the measure 40
    // and the median 12.
    const std::vector<Case> cases{
        // The share of a 0.45 mm line a 60° wall leaves over the air at 0.2 mm layers, against a 55° one's.
        {"an overhang as an angle against the profile's",
         makeRisk(Severity::critical, 0, 0, RiskKind::overhang, 0, 100.0 * 0.2 * std::tan(60.0 * degree) / 0.45,
                  100.0 * 0.2 * std::tan(55.0 * degree) / 0.45),
         {RiskReport::Level::critical, S::title(RiskKind::overhang), QStringLiteral("Couche 1"),
          QStringLiteral("60° pour un seuil de 55°")}},
        {"a retraction spike against the median",
         makeRisk(Severity::warning, 4, 9, RiskKind::retractionSpike, 0, 40, 12),
         {RiskReport::Level::warning, S::title(RiskKind::retractionSpike), QStringLiteral("Couches 5 à 10"),
          QStringLiteral("40 pour une médiane de 12")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RiskReportBuilder::row(c.risk, 55.0, french), c.row);
    }
}

// The folder is dropped and the extension replaced, whatever it was; a space in the name stays.
TEST(RiskReportCommand, ProposesThePrintsNameAsPdf)
{
    EXPECT_EQ(RiskReportCommand::proposedFileName("/prints/part.gcode"), QStringLiteral("part.pdf"));
    EXPECT_EQ(RiskReportCommand::proposedFileName("/prints/bracket v2.bgcode"), QStringLiteral("bracket v2.pdf"));
}

} // namespace
} // namespace stratavue
