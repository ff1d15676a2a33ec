#pragma once

#include "GcodeAnalysis/LayerBitmap.h"
#include "GcodeAnalysis/LayerGrid.h"
#include "GcodeCore/Duration.h"
#include "GcodeCore/Layer.h"

namespace stratavue {

// What a per-layer detector is given for one layer: views of the job's layers and of the
// bitmaps the engine painted, valid for the duration of the call. Detectors never change them.
struct LayerExamination {
    int index = 0;                             // the layer's index in the job
    const Layer& layer;                        // the layer examined
    Seconds duration{0.0};                     // wall-clock time of the layer
    const Layer* previousLayer = nullptr;      // the layer at index − 1; null for layer 0
    const LayerBitmap& structure;              // this layer's structure footprint
    const LayerBitmap* base = nullptr;         // previous layer's supporting footprint, undilated; null for layer 0
    const LayerGrid& grid;                     // the run's grid, the same for every layer
};

} // namespace stratavue
