/*
 * Turns profiles and severity counts into display texts.
 */
#include "Stratavue/Analysis/AnalysisTexts.h"

#include "Stratavue/Analysis/AnalysisStrings.h"
#include "Stratavue/Model/AppStrings.h"

namespace stratavue::AnalysisTexts {

QString profileDisplayName(const MaterialProfile& profile)
{
    if (profile.id == "custom")
        return AppStrings::profileCustomName();
    return QString::fromStdString(profile.id).toUpper();
}

std::vector<QString> severityCounts(const std::function<int(Severity)>& countOf)
{
    std::vector<QString> counts;
    // Severities without a risk are skipped: 2 critical, 0 warning and 5 info give two texts, so a
    // position in the result does not identify a severity.
    for (const Severity severity : severitiesByRank) {
        const int count = countOf(severity);
        if (count >= 1)
            counts.push_back(AppStrings::analysisSeverityCount(count, severity));
    }
    return counts;
}

} // namespace stratavue::AnalysisTexts
