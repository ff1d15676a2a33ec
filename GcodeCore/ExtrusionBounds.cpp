/*
 * Works out the box a print fills: where its first layer's underside lies, which extrusions count
 * when some fall off the bed, and how far the lines reach beyond their centres.
 */
#include "GcodeCore/ExtrusionBounds.h"

#include <glm/common.hpp>

#include <algorithm>

namespace stratavue {

namespace {
constexpr double thickestFirstLayer = 1.0; // mm
constexpr double bedTolerance = 0.01;      // mm
} // namespace

// A given first layer height wins: at 0.205 mm with a height of 0.2 the gap of 0.005 is within
// tolerance and gives 0, while 0.5 mm gives 0.3.
double ExtrusionBounds::firstLayerUnderside(double firstLayerZ, std::optional<double> layerHeight,
                                            std::optional<double> firstLayerHeight)
{
    if (firstLayerHeight && *firstLayerHeight > 0.0) {
        // A layer written a hair above its thickness still lies on the bed.
        const double underside = firstLayerZ - *firstLayerHeight;
        return underside > bedTolerance ? underside : 0.0;
    }
    const double height = std::max(layerHeight.value_or(0.0), 0.0);
    // Without that height, a first layer up to 1 mm, or twice the layer height if more, is taken
    // to lie on the bed; at 2 mm with 0.2 mm layers the underside is 1.8.
    if (firstLayerZ > 0.0 && firstLayerZ <= std::max(thickestFirstLayer, 2.0 * height)) {
        return 0.0;
    }
    return firstLayerZ - height;
}

ExtrusionBounds ExtrusionBounds::onTheBed(const ExtrusionBounds& all, const std::vector<Layer>& layers,
                                          const std::optional<BedArea>& bed)
{
    const BoundingBox& box = all.centreLine();
    if (!bed || all.isEmpty() || (bed->contains(box.min.x, box.min.y) && bed->contains(box.max.x, box.max.y))) {
        return all;
    }
    ExtrusionBounds kept;
    for (const Layer& layer : layers) {
        for (const Segment& segment : layer.segments) {
            if (segment.kind != SegmentKind::travel && bed->contains(segment.from.x, segment.from.y) &&
                bed->contains(segment.to.x, segment.to.y)) {
                kept.add(segment, 0.0f);
            }
        }
    }
    // If no extrusion has both ends on the bed, the full bounds are kept rather than an empty box.
    return kept.isEmpty() ? all : kept;
}

BoundingBox ExtrusionBounds::part(float fallbackWidth, float bottom) const
{
    if (centreLine_.isEmpty()) {
        return BoundingBox::empty();
    }
    BoundingBox part = widened_;
    if (!withoutWidth_.isEmpty()) {
        // Lines without a known width grow by half the fallback in X and Y only: 0.4 mm adds 0.2
        // on each side, and a negative fallback adds nothing.
        const glm::vec3 half(0.5f * std::max(fallbackWidth, 0.0f), 0.5f * std::max(fallbackWidth, 0.0f), 0.0f);
        part.min = glm::min(part.min, withoutWidth_.min - half);
        part.max = glm::max(part.max, withoutWidth_.max + half);
    }
    // The nozzle lays a line's top at its height: the part rises from the first layer's underside
    // to the highest extrusion.
    part.min.z = std::min(bottom, centreLine_.min.z);
    part.max.z = centreLine_.max.z;
    return part;
}

} // namespace stratavue
