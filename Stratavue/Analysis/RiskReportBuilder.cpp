/*
 * Turns an analysis and its print job into the texts of a printable report. report() fills the
 * header, score, counts, notices and footer, and makes its rows with the two row() overloads: the
 * one for a listed row handles groups and passes a lone risk to the other. Wording comes from
 * AppStrings, AnalysisTexts and RiskPresentation, so the rows read as in the analysis tab.
 */
#include "Stratavue/Analysis/RiskReportBuilder.h"

#include "GcodeAnalysis/AnalysisEngine.h"

#include "Stratavue/Analysis/AnalysisStrings.h"
#include "Stratavue/Analysis/AnalysisTexts.h"
#include "Stratavue/Analysis/RiskPresentation.h"
#include "Stratavue/Model/AppStrings.h"

#include <QStringList>

namespace stratavue::RiskReportBuilder {

// The score is left unset when the analysis stopped at its budget, and noRowsLine is set only if
// such a run also found no risk. The subtitle counts the job's layers, not the examined ones.
RiskReport report(const AnalysisReport& analysis, const PrintJob& job, const QString& fileName, const QDate& date,
                  const QLocale& locale)
{
    RiskReport report;
    report.title = fileName;
    report.subtitle = AppStrings::reportSubtitle(static_cast<std::int64_t>(job.layers.size()),
                                                 AnalysisTexts::profileDisplayName(analysis.profile),
                                                 locale.toString(date, QStringLiteral("d MMM yyyy")));
    // A run stopped before the last layer scores only the layers it examined: no whole-print score.
    if (!analysis.budgetStop)
        report.score = analysis.score;
    else if (analysis.risks.empty())
        report.noRowsLine = AppStrings::analysisNoRiskOnFirstLayers(analysis.budgetStop->examinedLayers);
    report.counts = AnalysisTexts::severityCounts([&](Severity severity) { return analysis.count(severity); });
    // As the analysis tab lists them: criticals and warnings first, the infos of a kind in one row.
    const std::vector<RiskPresentation::ListedRow> listed = RiskPresentation::listedRows(analysis.risks, {});
    report.rows.reserve(listed.size());
    for (const RiskPresentation::ListedRow& listedRow : listed)
        report.rows.push_back(row(analysis.risks, listedRow, analysis.profile.maximumOverhangAngle, locale));
    // Both notices can apply to one analysis; they are then joined by a space.
    QStringList notices;
    if (analysis.budgetStop)
        notices.push_back(
            AppStrings::analysisStoppedAtBudget(analysis.budgetStop->examinedLayers, analysis.budgetStop->layerCount));
    if (analysis.isDegraded)
        notices.push_back(AppStrings::analysisDegraded());
    if (!notices.isEmpty())
        report.notice = notices.join(QLatin1Char(' '));
    // A model's report was made from the model the application cut into layers, not from G-code.
    report.footer = AnalysisEngine::hasNominalTimes(job) ? AppStrings::reportFooterModel() : AppStrings::reportFooter();
    // The lambda captures nothing, so it stays valid after this call returns.
    report.overflow = [](std::int64_t count) { return AppStrings::reportOverflow(count); };
    return report;
}

RiskReport::Row row(const Risk& risk, double maximumOverhangAngle, const QLocale& locale)
{
    // A severity with no matching report level falls back to info.
    return {RiskReport::level(static_cast<int>(risk.severity)).value_or(RiskReport::Level::info),
            AppStrings::title(risk.kind), RiskPresentation::layerText(risk),
            RiskPresentation::measureLine(risk, maximumOverhangAngle, locale)};
}

// `listed` holds positions in `risks`, so it must come from the same list and have at least one
// member.
RiskReport::Row row(std::span<const Risk> risks, const RiskPresentation::ListedRow& listed, double maximumOverhangAngle,
                    const QLocale& locale)
{
    const Risk& first = risks[listed.first()];
    if (!listed.isGroup())
        return row(first, maximumOverhangAngle, locale);
    // Groups hold infos of a single kind, so the first member gives level and title for all. Their
    // measures may differ, so a count replaces the measure line: three infos with layer ranges 4
    // to 4, 9 to 9 and 11 to 12 make one row for layers 5 to 13, counted from 1, with a count of
    // 3.
    return {RiskReport::level(static_cast<int>(first.severity)).value_or(RiskReport::Level::info),
            AppStrings::title(first.kind), RiskPresentation::layerText(listed),
            AppStrings::riskGroupCount(static_cast<std::int64_t>(listed.members.size()))};
}

} // namespace stratavue::RiskReportBuilder
