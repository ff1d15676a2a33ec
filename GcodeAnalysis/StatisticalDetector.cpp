#include "GcodeAnalysis/StatisticalDetector.h"

#include "GcodeAnalysis/DetectorGeometry.h"
#include "GcodeAnalysis/LayerSupport.h"
#include "GcodeCore/PrintJob.h"

#include <span>
#include <utility>
#include <vector>

namespace stratavue {

namespace {

// The job without the layers after the first that stand on the bed (the first layers of
// objects printed after another), which are as slow and special as the first layer. Each
// kept layer keeps its own duration; `original` maps the new indices back.
struct LayersOffTheBed {
    PrintJob job;
    std::vector<int> original;
};

std::optional<LayersOffTheBed> withoutLaterBedLayers(const PrintJob& job, double layerHeight)
{
    const std::span<const Layer> layers = job.layers;
    std::vector<int> kept;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (i == 0 || !LayerSupport::standsOnBed(layers, i, layerHeight)) {
            kept.push_back(int(i));
        }
    }
    if (kept.size() == layers.size()) {
        return std::nullopt;
    }
    LayersOffTheBed result;
    result.original = kept;
    result.job.layers.reserve(kept.size());
    Seconds clock{0.0};
    for (const int index : kept) {
        Layer layer = layers[std::size_t(index)];
        layer.id = int(result.job.layers.size());
        layer.startTime = clock;
        clock += job.duration(index);
        result.job.layers.push_back(std::move(layer));
    }
    result.job.estimatedDuration = clock;
    return result;
}

} // namespace

std::vector<Risk> StatisticalDetector::examine(const PrintJob& job, const AnalysisContext& context) const
{
    std::vector<Risk> risks;
    const auto offTheBed = withoutLaterBedLayers(job, context.layerHeight);
    const PrintJob& examined = offTheBed ? offTheBed->job : job;
    for (auto anomaly : PrintAnalysis::anomalies(examined, options)) {
        // Made-up times tell nothing about long or slow layers; retractions are counted, not timed.
        if (context.hasNominalTimes && anomaly.kind != LayerAnomaly::Kind::retractionSpike) {
            continue;
        }
        if (offTheBed && anomaly.layerIndex >= 0 && std::size_t(anomaly.layerIndex) < offTheBed->original.size()) {
            anomaly.layerIndex = offTheBed->original[std::size_t(anomaly.layerIndex)];
        }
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
                     extrusionBounds(segments), {}, firstExtrusionSourceLine(segments), anomaly.measuredValue * scale,
                     anomaly.referenceValue * scale);
}

} // namespace stratavue
