#pragma once

#include "GcodeCore/Duration.h"
#include "GcodeCore/Layer.h"
#include "GcodeCore/Retraction.h"
#include "GcodeCore/Segment.h"
#include "GcodeCore/SegmentArena.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace stratavue {

// Cuts the stream of emitted segments into layers: by the slicer's layer markers when
// the file has them, otherwise by changes of height; recognises spiral-vase prints.
class LayerAccumulator {
public:
    // `largestBlockSegments` bounds the blocks the layers' segments are written into.
    explicit LayerAccumulator(std::size_t largestBlockSegments = SegmentArena::defaultLargestBlockSegments)
        : segments_(largestBlockSegments), largestBlockSegments_(largestBlockSegments)
    {}

    // From now on holds at most about `budget` segments and retractions (at least 2), however
    // many come: every layer is still cut and counted, but only every n-th layer keeps its
    // segments and retractions, n doubling whenever the kept ones pass the budget, and a layer
    // larger than half the budget keeps an evenly spread share of its segments.
    void keepThinned(std::int64_t budget);

    // The read is expected to emit about this many segments (see SegmentArena::expectSegments).
    void expectSegments(std::size_t count) { segments_.expectSegments(count); }

    // Takes one emitted segment: start time before the move, end height z, end minus start height dz.
    void append(const Segment& segment, Seconds startTime, double z, double dz);
    // Appends the open layer when it holds anything, then starts a new one at `time`.
    void closeLayer(Seconds time);
    // A layer marker (or a "Z:" marker carrying its height) met at `time`; `layerNumber` is the
    // number a "LAYER:n" marker names.
    void applyLayerMarker(Seconds time, std::optional<double> markerZ = std::nullopt,
                          std::optional<long> layerNumber = std::nullopt);
    // A retraction made standing still; opens a layer at its time when none is open.
    void recordRetraction(const Retraction& retraction);
    // Draws the open layer's last kept retraction back further (the same move repeated where the
    // nozzle stands); false when the open layer keeps none.
    bool extendLastRetraction(float length);
    // The header's layer height; ignored unless positive.
    void setDeclaredLayerHeight(double height);
    // The header declared spiral-vase mode.
    void markSpiral() { detectedSpiral_ = true; }

    const std::vector<Layer>& layers() const { return layers_; }
    std::vector<Layer> takeLayers() { return std::move(layers_); }
    bool usedZFallback() const { return usedZFallback_; }
    bool detectedSpiral() const { return detectedSpiral_; }
    bool hasOpenLayer() const { return hasOpenLayer_; }
    double openLayerZ() const { return layerZ_; }
    // A layer marker has been met: layers are cut by markers only.
    bool trustsComments() const { return trustsComments_; }
    // The closed layers that stay as they are: none while they may still be start code that the
    // first marker folds into the first layer.
    std::size_t settledLayerCount() const { return mayFoldHeightCuts() ? 0 : layers_.size(); }

private:
    void store(const Segment& segment);
    bool keepsOpenLayer() const;
    // The layers cut by height so far may be start code: untyped extrusions at a few heights
    // before any marker.
    bool mayFoldHeightCuts() const;
    // Opens the layers cut by height so far again, as one block with the open layer.
    void reopenHeightCuts();
    // Doubles the layer stride until the kept records fit the budget, and moves the kept
    // segments into fresh blocks so that the dropped ones give their memory back.
    void thinKeptLayers();

    std::vector<Layer> layers_;
    bool usedZFallback_ = false;
    bool detectedSpiral_ = false;
    SegmentArena segments_; // its open run is the open layer's (kept) segments
    std::size_t largestBlockSegments_;
    std::vector<Retraction> retractions_;
    std::int64_t openSegments_ = 0;    // appended to the open layer, kept or not
    std::int64_t openRetractions_ = 0; // recorded in the open layer, kept or not
    std::int64_t keptBudget_ = 0;      // 0: every segment is kept
    std::int64_t keptRecords_ = 0;     // segments and retractions of the closed layers
    std::int64_t layerStride_ = 1;     // layers whose index is a multiple keep their records
    std::int64_t runStride_ = 1;       // the open layer keeps one appended segment in this many
    Seconds layerStartTime_{0.0};
    double layerZ_ = 0.0;
    bool hasOpenLayer_ = false;
    bool hasExtrusionInLayer_ = false;
    bool layerZIsExplicit_ = false;
    bool trustsComments_ = false;
    int consecutiveRisingExtrusions_ = 0;
    std::optional<double> declaredLayerHeight_;
    std::int64_t segmentsSinceBoundary_ = 0;
    bool extrudedSinceBoundary_ = false; // an extruding segment came after the last marker
    bool sawAnyBoundary_ = false;
    bool absorbedStartBlock_ = false;
    bool currentLayerHasTypedExtrusion_ = false;
    bool closedLayersHaveTypedExtrusion_ = false;
    bool zFromNextExtrusion_ = false;       // a marker came: the next extrusion gives the layer's height
    std::optional<long> markedLayerNumber_; // the number of the "LAYER:n" marker that opened the layer
};

} // namespace stratavue
