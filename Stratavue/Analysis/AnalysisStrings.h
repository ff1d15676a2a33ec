#pragma once

#include "Stratavue/Model/AppStrings.h"

// The texts of this area, rows of the one text table (Stratavue/Model/AppStrings.cpp): adding one
// recompiles this area and the table only.
namespace stratavue::AppStrings {

#define STRATAVUE_ANALYSIS_STRINGS(X) \
    X(analysisRerun) \
    X(analysisProfileLabel) \
    X(analysisRunning) \
    X(analysisFailedDetail) \
    X(analysisScoreLabel) \
    X(analysisNoRiskTitle) \
    X(analysisDegraded) \
    X(analysisFailed) \
    X(analysisNothingDeposited) \
    X(analysisExcerptUnreadable) \
    X(reportFooter) \
    X(reportFooterModel) \
    X(reportSaveTitle) \
    X(reportExportFailed) \
    X(reportRevealInFolder) \
    X(reportSavedClose) \
    X(reportFailedUnexpected) \
    X(reportFileNotCreated) \
    X(reportFileNotWritten) \
    X(reportSnapshotFailed)
STRATAVUE_ANALYSIS_STRINGS(STRATAVUE_APPSTRINGS_DECLARE)

// Texts with values. Numbers that enter a text argument are formatted by the caller,
// except the segment counts of the loading texts, grouped here by `locale`.
// "2 critiques": a count of risks of one severity, singular or plural.
inline QString analysisSeverityCount(std::int64_t count, Severity severity)
{
    switch (severity) {
    case Severity::info:
        return plural(u"severityCountInfo", count, {count});
    case Severity::warning:
        return plural(u"severityCountWarning", count, {count});
    case Severity::critical:
        return plural(u"severityCountCritical", count, {count});
    }
    return plural(u"severityCountInfo", count, {count});
}

inline QString reportSubtitle(std::int64_t layerCount, const QString& profileName, const QString& date)
{
    return plural(u"reportSubtitle", layerCount, {layerCount, profileName, date});
}

// "Modèle trop complexe : analyse arrêtée après 1200 couches sur 25000…": a run stopped at its budget.
inline QString analysisStoppedAtBudget(std::int64_t examinedLayers, std::int64_t layerCount)
{
    return plural(u"analysisStoppedAtBudget", examinedLayers, {examinedLayers, layerCount});
}

inline QString analysisProfileGuessed(const QString& profileName)
{
    return text(u"analysisProfileGuessed", {profileName});
}

inline QString analysisNoRiskDetail(const QString& profileName) { return text(u"analysisNoRiskDetail", {profileName}); }

// "Aucun risque détecté sur les 1000 premières couches": no risk in the layers of a run stopped
// before the last.
inline QString analysisNoRiskOnFirstLayers(std::int64_t examinedLayers)
{
    return plural(u"analysisNoRiskOnFirstLayers", examinedLayers, {examinedLayers});
}

inline QString analysisNoRiskOnFirstLayersDetail(const QString& profileName)
{
    return text(u"analysisNoRiskOnFirstLayersDetail", {profileName});
}

inline QString analysisGcodeLine(std::int64_t line) { return text(u"analysisGcodeLine", {line}); }

// "riskLayerSingle" with the first layer when both are equal, else "riskLayerRange".
inline QString riskLayerRange(std::int64_t first, std::int64_t last)
{
    if (first == last) {
        return text(u"riskLayerSingle", {first});
    }
    return text(u"riskLayerRange", {first, last});
}

// The line of a row that lists the infos of one kind together: how many there are.
inline QString riskGroupCount(std::int64_t count) { return plural(u"riskGroupCount", count, {count}); }

inline QString reportOverflow(std::int64_t count) { return plural(u"reportOverflow", count, {count}); }
inline QString reportSaved(const QString& fileName) { return text(u"reportSaved", {fileName}); }

// Replay and risk measures.
// Replay and risk measures.
inline QString measureDegrees(const QString& value) { return text(u"measureDegrees", {value}); }

// A measure known only from below, such as a lean of which the whole line hangs.
inline QString measureAtLeast(const QString& value) { return text(u"measureAtLeast", {value}); }

inline QString measureSpeed(const QString& value) { return text(u"measureSpeed", {value}); }

inline QString measureFlow(const QString& value) { return text(u"measureFlow", {value}); }

inline QString measureMinutes(std::int64_t minutes) { return text(u"measureMinutes", {minutes}); }

inline QString measureSeconds(std::int64_t seconds) { return text(u"measureSeconds", {seconds}); }

inline QString reportCreateFailed(const QString& cause) { return text(u"reportCreateFailed", {cause}); }

inline QString reportWriteFailed(const QString& cause) { return text(u"reportWriteFailed", {cause}); }

} // namespace stratavue::AppStrings
