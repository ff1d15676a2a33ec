#pragma once

#include "GcodeAnalysis/LayerBitmap.h"
#include "GcodeAnalysis/LayerGrid.h"
#include "GcodeCore/Duration.h"
#include "GcodeCore/Layer.h"

#include <span>

namespace stratavue {

// What a per-layer detector is given for one layer: views of the job's layers and of the
// bitmaps the engine painted, valid for the duration of the call. Detectors never change them.
// A layer that stands on the bed (the first layer, or the first layer of an object printed
// after another) is judged as a first layer: it has neither previous layer nor base.
struct LayerExamination {
    int index = 0;                        // the layer's index in the job
    const Layer& layer;                   // the layer examined
    Seconds duration{0.0};                // wall-clock time of the layer
    const Layer* previousLayer = nullptr; // the layer at index − 1; null on the bed
    const LayerBitmap& structure;         // this layer's structure footprint
    const LayerBitmap* base = nullptr;    // what holds the layer up (LayerSupport), undilated; null on the bed
    const LayerGrid& grid;                // the run's grid, the same for every layer
    bool standsOnBed = false;             // true for layer 0 and every other layer on the bed
    std::span<const Layer> layers{};      // the job's layers (index is this layer's place in them); may be empty

    // Whether the first-layer rules apply.
    bool isFirstLayer() const { return index == 0 || standsOnBed; }
};

} // namespace stratavue
