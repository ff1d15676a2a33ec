/*
 * Paints the structure strokes once, copies that bitmap and adds only the support strokes, so the
 * supporting footprint contains the structure.
 */
#include "GcodeAnalysis/LayerFootprints.h"

namespace stratavue {

LayerFootprints::LayerFootprints(std::span<const Segment> segments, const LayerGrid& grid)
    : structure(segments, grid, paintsStructure)
{
    supporting = structure;
    for (const auto& segment : segments) {
        if (segment.kind == SegmentKind::support) {
            supporting.paint(segment);
        }
    }
}

} // namespace stratavue
