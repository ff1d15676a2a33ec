#include "GcodeAnalysis/AnalysisReport.h"

#include <algorithm>

namespace stratavue {

AnalysisReport::AnalysisReport(Uuid reportId, std::filesystem::path sourcePath, MaterialProfile usedProfile,
                               std::vector<Risk> foundRisks, bool degraded, std::chrono::duration<double> runDuration)
    : id(reportId), source(std::move(sourcePath)), profile(std::move(usedProfile)), risks(std::move(foundRisks)),
      score(scoreFor(risks)), isDegraded(degraded), duration(runDuration)
{
    sortInReportOrder(this->risks);
}

int AnalysisReport::scoreFor(const std::vector<Risk>& risks)
{
    long long critical = 0;
    long long warning = 0;
    long long info = 0;
    for (const auto& risk : risks) {
        switch (risk.severity) {
        case Severity::critical:
            ++critical;
            break;
        case Severity::warning:
            ++warning;
            break;
        case Severity::info:
            ++info;
            break;
        }
    }
    const long long result = 100 - std::min(25 * critical, 60LL) - std::min(5 * warning, 30LL) - std::min(info, 10LL);
    return static_cast<int>(std::max(result, 0LL));
}

void AnalysisReport::sortInReportOrder(std::vector<Risk>& risks)
{
    std::stable_sort(risks.begin(), risks.end(), [](const Risk& a, const Risk& b) {
        if (a.severity != b.severity) {
            return a.severity > b.severity;
        }
        if (a.layerRange.lower != b.layerRange.lower) {
            return a.layerRange.lower < b.layerRange.lower;
        }
        const auto kindA = toString(a.kind);
        const auto kindB = toString(b.kind);
        if (kindA != kindB) {
            return kindA < kindB;
        }
        return a.sourceLine < b.sourceLine;
    });
}

int AnalysisReport::count(Severity severity) const
{
    return static_cast<int>(
        std::count_if(risks.begin(), risks.end(), [severity](const Risk& risk) { return risk.severity == severity; }));
}

} // namespace stratavue
