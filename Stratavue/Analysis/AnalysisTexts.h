#pragma once

#include "GcodeAnalysis/MaterialProfile.h"
#include "GcodeAnalysis/Severity.h"

#include <QString>

#include <functional>
#include <vector>

// Texts that the analysis tab and the risk report share. Pure; any thread.
namespace stratavue::AnalysisTexts {

// "Personnalisé" for the user's own profile, else the identifier in upper case ("PLA").
QString profileDisplayName(const MaterialProfile& profile);

// The severities most severe first, as the count row and the report list them.
inline constexpr Severity severitiesByRank[] = {Severity::critical, Severity::warning, Severity::info};

// "2 Critique", "5 Info": one text per severity with at least one risk, most severe first.
std::vector<QString> severityCounts(const std::function<int(Severity)>& countOf);

} // namespace stratavue::AnalysisTexts
