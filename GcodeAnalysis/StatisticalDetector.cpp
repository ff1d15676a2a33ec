#include "GcodeAnalysis/StatisticalDetector.h"

#include "GcodeAnalysis/DetectorGeometry.h"
#include "GcodeCore/PrintJob.h"

namespace stratavue {

std::vector<Risk> StatisticalDetector::examine(const PrintJob& job, const AnalysisContext&) const
{
    std::vector<Risk> risks;
    for (const auto& anomaly : PrintAnalysis::anomalies(job, options)) {
        if (auto found = risk(anomaly, job)) {
            risks.push_back(std::move(*found));
        }
    }
    return risks;
}

std::optional<Risk> StatisticalDetector::risk(const LayerAnomaly& anomaly, const PrintJob& job)
{
    RiskKind kind = RiskKind::retractionSpike;
    double scale = 1.0;
    switch (anomaly.kind) {
    case LayerAnomaly::Kind::tooFastToCool:
        return std::nullopt; // short layers belong to the layer-time detector
    case LayerAnomaly::Kind::retractionSpike:
        kind = RiskKind::retractionSpike;
        break;
    case LayerAnomaly::Kind::longLayer:
        kind = RiskKind::longLayer;
        break;
    case LayerAnomaly::Kind::speedDrop:
        kind = RiskKind::speedDrop;
        scale = 1.0 / 60.0; // feed rates in mm/min, shown in mm/s
        break;
    }
    if (anomaly.layerIndex < 0 || std::size_t(anomaly.layerIndex) >= job.layers.size()) {
        return std::nullopt;
    }
    const auto segments = job.layers[std::size_t(anomaly.layerIndex)].segments.span();
    return layerRisk(kind, anomaly.severity > 0.6 ? Severity::warning : Severity::info, anomaly.layerIndex,
                     extrusionBounds(segments), {}, firstExtrusionSourceLine(segments),
                     anomaly.measuredValue * scale, anomaly.referenceValue * scale);
}

} // namespace stratavue
