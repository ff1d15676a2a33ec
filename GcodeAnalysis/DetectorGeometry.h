#pragma once

#include "GcodeAnalysis/LayerBitmap.h"
#include "GcodeAnalysis/Risk.h"
#include "GcodeCore/BoundingBox.h"
#include "GcodeCore/Layer.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace stratavue {

// Lookups the detectors share. All of them take views of a layer and never throw.

// The lineWidth of the first non-travel segment when finite and within (0.01, 20) mm, else 0.45.
float representativeLineWidth(std::span<const Segment> segments);

// Indices, in layer order, of the segments (not travel, support or skirt) whose xy box meets
// the component's rectangle and one of whose sample points lies in the region.
std::vector<std::int32_t> segmentIndices(std::span<const Segment> segments, const LayerBitmap& region,
                                         const LayerBitmap::Component& component);

// Indices, in layer order, of the segments (not travel, support or skirt) whose start point
// lies within the closed xy box lower … upper.
std::vector<std::int32_t> segmentIndicesStartingIn(std::span<const Segment> segments, glm::vec2 lower, glm::vec2 upper);

// Length (mm) of the longest stretch of a segment whose sample points lie outside the bitmap.
double unsupportedRunLength(const Segment& segment, const LayerBitmap& bitmap, float resolution);

// Box of both end points of every non-travel segment (the empty box when there is none).
BoundingBox extrusionBounds(std::span<const Segment> segments);
// The first non-zero sourceLine among the non-travel segments; 0 when none.
std::int32_t firstExtrusionSourceLine(std::span<const Segment> segments);

// The first outer-wall segment of a list.
struct OuterWallStart {
    glm::vec2 start{0.0f};  // xy of its from point
    float length = 0.0f;    // its 3-D length
    std::int32_t index = 0; // its index in the list
    std::int32_t sourceLine = 0;
};
std::optional<OuterWallStart> firstOuterWall(std::span<const Segment> segments);

// A fresh risk covering one layer.
Risk layerRisk(RiskKind kind, Severity severity, int layerIndex, BoundingBox bounds, std::vector<SegmentRef> segments,
               std::int32_t sourceLine, double measure, double threshold);

// The risk box of a component's rectangle at a layer's height.
BoundingBox componentBounds(const LayerBitmap::Component& component, const LayerGrid& grid, double layerZ);

// A height as the model's 32-bit float; values beyond its range saturate.
float toFloat(double value);

// Adds a segment of a layer to a risk: its ends widen the box, the plastic it lays (its length
// times its width) adds to the risk's area, its reference is appended and its source line becomes
// the risk's when the risk has none yet.
void includeSegment(Risk& risk, const Segment& segment, int layerIndex, std::size_t segmentIndex);

// References of segment indices within one layer.
std::vector<SegmentRef> segmentRefs(int layerIndex, const std::vector<std::int32_t>& indices);

} // namespace stratavue
