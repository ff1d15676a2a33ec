#include "GcodeCore/LayerAccumulator.h"

#include <algorithm>
#include <cmath>

namespace stratavue {

namespace {
constexpr int risingExtrusionsForSpiral = 40;
constexpr double defaultSpiralLayerRise = 0.2; // mm
constexpr double defaultHeightCut = 0.04;      // mm
constexpr double risingTolerance = 1e-9;       // mm
constexpr double flatTolerance = 1e-6;         // mm
// Start code draws its purge and calibration lines at a few heights; more layers cut by height
// than this are a print without markers, which a late marker leaves as it is.
constexpr std::size_t mostStartCodeHeights = 16;
} // namespace

void LayerAccumulator::append(const Segment& segment, Seconds startTime, double z, double dz)
{
    if (segment.kind != SegmentKind::travel) {
        if (trustsComments_) {
            // A layer opened by a marker is at the height of its first extrusion after it, not
            // at that of the start code folded into it (purge lines are often drawn higher).
            if ((!hasExtrusionInLayer_ || zFromNextExtrusion_) && !layerZIsExplicit_) {
                layerZ_ = z;
            }
            zFromNextExtrusion_ = false;
        } else {
            if (!detectedSpiral_) {
                if (dz > risingTolerance) {
                    if (++consecutiveRisingExtrusions_ >= risingExtrusionsForSpiral) {
                        detectedSpiral_ = true;
                    }
                } else {
                    consecutiveRisingExtrusions_ = 0;
                }
            }
            if (hasExtrusionInLayer_) {
                if (detectedSpiral_) {
                    const double rise = declaredLayerHeight_.value_or(defaultSpiralLayerRise);
                    if (z - layerZ_ >= rise) {
                        closeLayer(startTime);
                        layerZ_ = z;
                    }
                } else if (std::abs(dz) <= flatTolerance) {
                    const double cut = declaredLayerHeight_ ? 0.5 * *declaredLayerHeight_ : defaultHeightCut;
                    if (std::abs(z - layerZ_) >= cut) {
                        usedZFallback_ = true;
                        closeLayer(startTime);
                        layerZ_ = z;
                    }
                }
            } else if (!layerZIsExplicit_) {
                layerZ_ = z;
            }
        }
        hasExtrusionInLayer_ = true;
        extrudedSinceBoundary_ = true;
    }
    if (!hasOpenLayer_) {
        hasOpenLayer_ = true;
        layerStartTime_ = startTime;
    }
    store(segment);
    ++segmentsSinceBoundary_;
    if (segment.kind != SegmentKind::travel && segment.kind != SegmentKind::unknown) {
        currentLayerHasTypedExtrusion_ = true;
    }
}

void LayerAccumulator::keepThinned(std::int64_t budget) { keptBudget_ = std::max<std::int64_t>(budget, 2); }

bool LayerAccumulator::keepsOpenLayer() const
{
    return keptBudget_ == 0 || std::int64_t(layers_.size()) % layerStride_ == 0;
}

void LayerAccumulator::store(const Segment& segment)
{
    ++openSegments_;
    if (keptBudget_ == 0) {
        segments_.push(segment);
        return;
    }
    if (!keepsOpenLayer() || openSegments_ % runStride_ != 0) {
        return;
    }
    segments_.push(segment);
    if (std::int64_t(segments_.runSize()) > keptBudget_ / 2) {
        segments_.thinRun();
        runStride_ *= 2;
    }
}

void LayerAccumulator::closeLayer(Seconds time)
{
    if (hasOpenLayer_ && (openSegments_ > 0 || openRetractions_ > 0)) {
        Layer layer;
        layer.id = int(layers_.size());
        layer.z = layerZ_;
        layer.startTime = layerStartTime_;
        if (keepsOpenLayer()) {
            layer.segments = segments_.takeRun();
            layer.retractions = std::move(retractions_);
            keptRecords_ += std::int64_t(layer.segments.size() + layer.retractions.size());
        }
        layers_.push_back(std::move(layer));
        closedLayersHaveTypedExtrusion_ = closedLayersHaveTypedExtrusion_ || currentLayerHasTypedExtrusion_;
    }
    segments_.discardRun();
    retractions_.clear();
    openSegments_ = 0;
    openRetractions_ = 0;
    runStride_ = 1;
    if (keptBudget_ > 0 && keptRecords_ > keptBudget_) {
        thinKeptLayers();
    }
    hasOpenLayer_ = false;
    hasExtrusionInLayer_ = false;
    layerZIsExplicit_ = false;
    currentLayerHasTypedExtrusion_ = false;
    layerStartTime_ = time;
}

void LayerAccumulator::thinKeptLayers()
{
    while (keptRecords_ > keptBudget_) {
        layerStride_ *= 2;
        keptRecords_ = 0;
        for (Layer& layer : layers_) {
            if (layer.id % layerStride_ != 0) {
                layer.segments = {};
                layer.retractions = {};
            }
            keptRecords_ += std::int64_t(layer.segments.size() + layer.retractions.size());
        }
    }
    SegmentArena compacted(largestBlockSegments_);
    for (Layer& layer : layers_) {
        for (const Segment& segment : layer.segments) {
            compacted.push(segment);
        }
        layer.segments = compacted.takeRun();
    }
    segments_ = std::move(compacted);
}

void LayerAccumulator::applyLayerMarker(Seconds time, std::optional<double> markerZ, std::optional<long> layerNumber)
{
    // Some tools repeat the layer's marker before each of its paths: one naming the layer
    // already open is no layer change.
    if (layerNumber && layerNumber == markedLayerNumber_) {
        trustsComments_ = true;
        return;
    }
    if (!layers_.empty() && mayFoldHeightCuts()) {
        // Start code drawn at several heights (purge and calibration lines) was cut by height
        // before the slicer's first marker showed the layers: it is one block with the first layer.
        reopenHeightCuts();
    }
    trustsComments_ = true;
    if (!sawAnyBoundary_ || segmentsSinceBoundary_ > 0) {
        if (!absorbedStartBlock_ && layers_.empty() && !currentLayerHasTypedExtrusion_) {
            // The start block before the first marker becomes part of the first layer.
            absorbedStartBlock_ = true;
        } else if (extrudedSinceBoundary_) {
            // Slicers write several markers around one layer change (before and after its
            // Z move): a marker after nothing but travel and retractions cuts nothing, so
            // the move stays with the layer it leads to (and a start block with its first layer).
            closeLayer(time);
            markedLayerNumber_.reset();
        }
    }
    if (layerNumber) {
        markedLayerNumber_ = layerNumber;
    }
    zFromNextExtrusion_ = true;
    sawAnyBoundary_ = true;
    segmentsSinceBoundary_ = 0;
    extrudedSinceBoundary_ = false;
    if (markerZ) {
        layerZ_ = *markerZ;
        layerZIsExplicit_ = true;
    }
}

bool LayerAccumulator::mayFoldHeightCuts() const
{
    return !trustsComments_ && !detectedSpiral_ && !closedLayersHaveTypedExtrusion_ &&
           layers_.size() <= mostStartCodeHeights;
}

void LayerAccumulator::reopenHeightCuts()
{
    // The closed layers' segments go before the open layer's, in one fresh run.
    const SegmentList open = segments_.takeRun();
    std::vector<Retraction> retractions;
    for (Layer& layer : layers_) {
        for (const Segment& segment : layer.segments) {
            segments_.push(segment);
        }
        openSegments_ += std::int64_t(layer.segments.size());
        openRetractions_ += std::int64_t(layer.retractions.size());
        keptRecords_ -= std::int64_t(layer.segments.size() + layer.retractions.size());
        retractions.insert(retractions.end(), layer.retractions.begin(), layer.retractions.end());
    }
    for (const Segment& segment : open) {
        segments_.push(segment);
    }
    while (keptBudget_ > 0 && std::int64_t(segments_.runSize()) > keptBudget_ / 2) {
        segments_.thinRun();
        runStride_ *= 2;
    }
    retractions.insert(retractions.end(), retractions_.begin(), retractions_.end());
    retractions_ = std::move(retractions);
    layerStartTime_ = layers_.front().startTime;
    if (!hasOpenLayer_) {
        layerZ_ = layers_.back().z;
    }
    hasOpenLayer_ = true;
    hasExtrusionInLayer_ = true;
    layers_.clear();
    layerStride_ = 1;
    // Every cut by height is undone.
    usedZFallback_ = false;
}

void LayerAccumulator::recordRetraction(const Retraction& retraction)
{
    if (!hasOpenLayer_) {
        hasOpenLayer_ = true;
        layerStartTime_ = retraction.time;
    }
    ++openRetractions_;
    if (keepsOpenLayer() && (keptBudget_ == 0 || std::int64_t(retractions_.size()) < keptBudget_ / 2)) {
        retractions_.push_back(retraction);
    }
}

bool LayerAccumulator::extendLastRetraction(float length)
{
    if (!hasOpenLayer_ || retractions_.empty() || openRetractions_ == 0) {
        return false;
    }
    retractions_.back().length += length;
    return true;
}

void LayerAccumulator::setDeclaredLayerHeight(double height)
{
    if (height > 0.0) {
        declaredLayerHeight_ = height;
    }
}

} // namespace stratavue
