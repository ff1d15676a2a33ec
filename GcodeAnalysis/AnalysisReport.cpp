#include "GcodeAnalysis/AnalysisReport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace stratavue {

AnalysisReport::AnalysisReport(Uuid reportId, std::filesystem::path sourcePath, MaterialProfile usedProfile,
                               std::vector<Risk> foundRisks, bool degraded, std::chrono::duration<double> runDuration)
    : id(reportId), source(std::move(sourcePath)), profile(std::move(usedProfile)), risks(std::move(foundRisks)),
      score(scoreFor(risks)), isDegraded(degraded), duration(runDuration)
{
    sortInReportOrder(this->risks);
}

double AnalysisReport::extentWeight(const Risk& risk)
{
    const double floor = risk.severity == Severity::critical ? minimumCriticalWeight : 0.0;
    if (risk.area > 0.0 && std::isfinite(risk.area)) {
        // What the finding concerns, summed over its layers: a wide box round a thin ring, or a
        // place seen as two findings, weighs what hangs and no more.
        return std::clamp(risk.area / fullExtentArea, floor, 1.0);
    }
    if (risk.bounds.isEmpty()) {
        return 1.0; // located nowhere: the whole print is concerned
    }
    const double area = (double(risk.bounds.max.x) - double(risk.bounds.min.x)) *
                        (double(risk.bounds.max.y) - double(risk.bounds.min.y));
    const double layers = double(std::int64_t(risk.layerRange.upper) - std::int64_t(risk.layerRange.lower) + 1);
    if (!std::isfinite(area)) {
        return 1.0;
    }
    // A finding over a patch of fullExtentArea or over fullExtentLayers layers weighs in whole; a
    // smaller patch in proportion, and a critical never below its floor.
    const double extent = std::max(area / fullExtentArea, layers / fullExtentLayers);
    return std::clamp(extent, floor, 1.0);
}

int AnalysisReport::scoreFor(const std::vector<Risk>& risks)
{
    double critical = 0.0;
    double warning = 0.0;
    double info = 0.0;
    for (const auto& risk : risks) {
        const double weight = extentWeight(risk);
        switch (risk.severity) {
        case Severity::critical:
            critical += weight;
            break;
        case Severity::warning:
            warning += weight;
            break;
        case Severity::info:
            info += weight;
            break;
        }
    }
    const double result =
        100.0 - std::min(25.0 * critical, 60.0) - std::min(5.0 * warning, 30.0) - std::min(info, 10.0);
    return static_cast<int>(std::lround(std::clamp(result, 0.0, 100.0)));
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
