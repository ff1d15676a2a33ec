#pragma once

#include "GcodeAnalysis/LayerBitmap.h"
#include "GcodeCore/Layer.h"

#include <span>

namespace stratavue {

// The two bitmaps painted from one layer: its own extrusion (walls, infill, bridges and
// unknown moves) and what it offers to hold up the next layer (the same plus support).
struct LayerFootprints {
    LayerBitmap structure;
    LayerBitmap supporting;

    LayerFootprints(std::span<const Segment> segments, const LayerGrid& grid);
    LayerFootprints(const Layer& layer, const LayerGrid& grid) : LayerFootprints(layer.segments.span(), grid) {}
};

// Whether a segment of this kind belongs to a layer's structure footprint.
constexpr bool paintsStructure(SegmentKind kind)
{
    return kind != SegmentKind::travel && kind != SegmentKind::skirt && kind != SegmentKind::primeTower &&
           kind != SegmentKind::support;
}

} // namespace stratavue
