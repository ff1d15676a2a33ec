#pragma once

#include "GcodeAnalysis/LayerBitmap.h"
#include "GcodeAnalysis/LayerGrid.h"
#include "GcodeCore/Layer.h"

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace stratavue {

// What holds each layer of a job up, found by height rather than by place in the list.
// Slicers print support in layers of its own heights between the object's layers and leave
// a gap of about one layer under the part, and objects printed one after another go back
// down to the bed; the layer just before in the list is therefore not always the one below.
//
// Walks a job's layers in ascending order (any range of them), keeping the supporting
// footprints of the few layers below the current one and painting those it has not seen.
class LayerSupport {
public:
    // Heights closer than this are the same height (mm).
    static constexpr double heightTolerance = 0.001;
    // Most earlier layers that one layer's base is made of.
    static constexpr int maximumBaseLayers = 8;

    // reach: how far below a layer (mm) its supporting layers may lie; 0 or less: two layer heights.
    LayerSupport(std::span<const Layer> layers, const LayerGrid& grid, double layerHeight, double reach = 0.0);

    // Whether the layer stands on the bed: it is the first layer, or its height lies within one
    // layer height of the first layer's (the first layer of an object printed after another).
    static bool standsOnBed(std::span<const Layer> layers, std::size_t index, double layerHeight);

    // The layers whose supporting footprints hold the layer up, nearest first: the layers
    // printed just before it whose heights lie below it by at most two layer heights (so that a
    // support whose top sits one layer under the part holds it up), at most maximumBaseLayers
    // of them; the previous layer alone when none does (a layer thicker than that window).
    // None for a layer on the bed.
    // A reach above 0 widens (never narrows) that window to the given depth below the layer.
    static std::vector<int> supportingLayers(std::span<const Layer> layers, std::size_t index, double layerHeight,
                                             double reach = 0.0);

    // The base of a layer: the union of the supporting footprints of its supporting layers;
    // null for a layer on the bed. Valid until the next call of base or keep.
    const LayerBitmap* base(int index);

    // Keeps a layer's supporting footprint for the layers above it (the layers are walked
    // upwards) and forgets those that the next layer does not stand on.
    void keep(int index, LayerBitmap supporting);

private:
    const LayerBitmap& supportingFootprint(int index);

    std::span<const Layer> layers_;
    LayerGrid grid_;
    double layerHeight_ = 0.2;
    double reach_ = 0.0;
    std::map<int, LayerBitmap> footprints_; // by layer index
    LayerBitmap united_;                    // sized on first use
};

} // namespace stratavue
