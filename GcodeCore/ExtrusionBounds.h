#pragma once

#include "GcodeCore/BedArea.h"
#include "GcodeCore/BoundingBox.h"
#include "GcodeCore/Layer.h"
#include "GcodeCore/Segment.h"

#include <glm/common.hpp>

#include <optional>
#include <vector>

namespace stratavue {

// The box of a set of extrusions, twice: that of the nozzle's centre line, which the scene frames,
// and that of the printed part, whose edges lie half a line width beyond the centre line.
class ExtrusionBounds {
public:
    // The nozzle a file that declares none most likely has: its lines' width where it gives none.
    static constexpr float commonestNozzleDiameter = 0.4f; // mm

    // Where a print's first layer, at `firstLayerZ`, has its underside: its height less its
    // thickness, the one the file gives its first layer (`firstLayerHeight`). Where it gives none, a
    // first layer up to 1 mm high (or two layer heights, for a large nozzle) lies on the bed; one
    // higher up lies on something (an earlier print, a raised start) and is a layer height thick.
    static double firstLayerUnderside(double firstLayerZ, std::optional<double> layerHeight,
                                      std::optional<double> firstLayerHeight = std::nullopt);

    // `all` (every extrusion of the layers) less the extrusions that leave the bed the file
    // declares: start code draws its intro line beside the bed (PrusaSlicer's at Y −3), and that
    // is no part of the print. `all` itself when nothing leaves the bed or nothing else is left.
    static ExtrusionBounds onTheBed(const ExtrusionBounds& all, const std::vector<Layer>& layers,
                                    const std::optional<BedArea>& bed);

    // `lineWidth`: the width the file gives the extrusion's line, 0 when it gives none.
    void add(const Segment& segment, float lineWidth)
    {
        add(glm::min(segment.from, segment.to), glm::max(segment.from, segment.to), lineWidth);
    }
    // The same for an extrusion whose corners are known: the reader adds every one to several
    // boxes, and takes its corners once. Inline, as it runs for every extrusion read.
    void add(const glm::vec3& low, const glm::vec3& high, float lineWidth)
    {
        centreLine_.min = glm::min(centreLine_.min, low);
        centreLine_.max = glm::max(centreLine_.max, high);
        if (lineWidth > 0.0f) {
            const glm::vec3 half(0.5f * lineWidth, 0.5f * lineWidth, 0.0f);
            widened_.min = glm::min(widened_.min, low - half);
            widened_.max = glm::max(widened_.max, high + half);
        } else {
            withoutWidth_.min = glm::min(withoutWidth_.min, low);
            withoutWidth_.max = glm::max(withoutWidth_.max, high);
        }
    }

    bool isEmpty() const { return centreLine_.isEmpty(); }
    const BoundingBox& centreLine() const { return centreLine_; }
    // The part: each extrusion widened by half its line width in X and Y (`fallbackWidth` where the
    // file gave none), from `bottom` (the first layer's underside) to the top; empty when nothing is in.
    BoundingBox part(float fallbackWidth, float bottom) const;

    bool operator==(const ExtrusionBounds&) const = default;

private:
    BoundingBox centreLine_;
    BoundingBox widened_;      // the extrusions with a line width, widened by half of it
    BoundingBox withoutWidth_; // the centre line of the others
};

} // namespace stratavue
