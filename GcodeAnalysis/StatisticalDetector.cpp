#include "GcodeAnalysis/StatisticalDetector.h"

#include "GcodeAnalysis/DetectorGeometry.h"
#include "GcodeAnalysis/LayerSupport.h"
#include "GcodeCore/PrintJob.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

namespace stratavue {

namespace {

// The layers a print's statistics leave out besides the first (which the anomaly finder leaves out
// itself): the second layer, still slowed by the slicer's first-layer speed on many printers,
// every layer with a skirt or brim (long by it) and the first layers of objects printed after
// another, as slow and special as the first. Each kept layer keeps its own duration;
// `original` maps the new indices back.
struct KeptLayers {
    PrintJob job;
    std::vector<int> original;
};

constexpr std::size_t firstLayersLeftOut = 2;

bool hasSkirt(const Layer& layer)
{
    return std::any_of(layer.segments.begin(), layer.segments.end(),
                       [](const Segment& segment) { return segment.kind == SegmentKind::skirt; });
}

std::optional<KeptLayers> withoutSpecialLayers(const PrintJob& job, double layerHeight)
{
    const std::span<const Layer> layers = job.layers;
    std::size_t leading = std::min(firstLayersLeftOut, layers.size());
    while (leading < layers.size() && hasSkirt(layers[leading])) {
        ++leading;
    }
    if (leading < 2) {
        return std::nullopt;
    }
    // The finder leaves out the first layer it is given: the last layer left out here stands in.
    std::vector<int> kept{int(leading) - 1};
    for (std::size_t i = leading; i < layers.size(); ++i) {
        if (!LayerSupport::standsOnBed(layers, i, layerHeight)) {
            kept.push_back(int(i));
        }
    }
    KeptLayers result;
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

// A layer the slicer slowed down to keep its minimum layer time: its time is at (or, where the
// slowdown could not reach it, under) that minimum.
bool slowedForCooling(const PrintJob& job, int index, double minimumLayerTime)
{
    constexpr double margin = AnalysisContext::declaredLayerTimeSlack; // the slicer's estimate and ours differ
    const double seconds = job.duration(index).count();
    return minimumLayerTime > 0.0 && seconds > 0.0 && seconds <= minimumLayerTime * (1.0 + margin);
}

// A layer whose fastest line runs at a speed the file declares for a kind of line: the slicer
// printed it as it was told to (a layer of small walls and gap fill only), no drop to explain.
bool runsAtADeclaredSpeed(const AnalysisContext& context, double fastestPerMinute)
{
    // Slicers write feed rates in mm/min, rounded to the unit at the coarsest.
    constexpr double rounding = 0.5; // mm/min
    return std::any_of(context.declared.featureSpeeds.begin(), context.declared.featureSpeeds.end(),
                       [&](double speed) { return std::abs(speed * 60.0 - fastestPerMinute) <= rounding; });
}

} // namespace

bool StatisticalDetector::isSolidLayer(const Layer& layer)
{
    double fill = 0.0;
    double solid = 0.0;
    for (const Segment& segment : layer.segments) {
        // A bridge's lines are laid side by side as a solid fill is, and slower.
        if (segment.kind == SegmentKind::infill || segment.kind == SegmentKind::bridge) {
            const double length = double(segment.length());
            fill += length;
            solid += segment.isSolidFill || segment.kind == SegmentKind::bridge ? length : 0.0;
        }
    }
    return fill > 0.0 && solid > 0.5 * fill;
}

std::vector<Risk> StatisticalDetector::examine(const PrintJob& job, const AnalysisContext& context) const
{
    std::vector<Risk> risks;
    const auto offTheBed = withoutSpecialLayers(job, context.layerHeight);
    const PrintJob& examined = offTheBed ? offTheBed->job : job;
    for (auto anomaly : PrintAnalysis::anomalies(examined, options)) {
        // Made-up times tell nothing about long or slow layers; retractions are counted, not timed.
        if (context.hasNominalTimes && anomaly.kind != LayerAnomaly::Kind::retractionSpike) {
            continue;
        }
        if (offTheBed && anomaly.layerIndex >= 0 && std::size_t(anomaly.layerIndex) < offTheBed->original.size()) {
            anomaly.layerIndex = offTheBed->original[std::size_t(anomaly.layerIndex)];
        }
        if (anomaly.kind == LayerAnomaly::Kind::speedDrop &&
            (slowedForCooling(job, anomaly.layerIndex, context.minimumLayerTime()) ||
             runsAtADeclaredSpeed(context, anomaly.measuredValue))) {
            continue;
        }
        // The bottom and top layers, and the solid ones under a top, are long by design.
        if (anomaly.kind == LayerAnomaly::Kind::longLayer && anomaly.layerIndex >= 0 &&
            std::size_t(anomaly.layerIndex) < job.layers.size() &&
            isSolidLayer(job.layers[std::size_t(anomaly.layerIndex)])) {
            continue;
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
