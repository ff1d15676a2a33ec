#pragma once

#include "GcodeCore/BoundingBox.h"
#include "GcodeCore/Duration.h"
#include "GcodeCore/Layer.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeCore/Segment.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// Made-up prints for the tests, without Qt: moves, layers and jobs built from the few values a
// test cares about, every other field left at the model's own default.
namespace stratavue::test {

// A straight move from one point to another.
Segment moveBetween(glm::vec3 from, glm::vec3 to, SegmentKind kind, float feedrate = 0.0f, float extrusion = 0.0f,
                    std::int32_t sourceLine = 0);

// `count` moves of 1 mm along x at height z, the i-th from x = i to x = i + 1, each otherwise like
// `pattern`; a pattern with a source line numbers the moves on from it.
std::vector<Segment> movesAlongX(int count, float z, const Segment& pattern);

// A layer of these moves.
Layer layerAt(int id, double z, std::vector<Segment> segments = {}, Seconds startTime = Seconds{0.0});

// Layers without moves at these heights, numbered from 0.
std::vector<Layer> layersAtHeights(const std::vector<double>& heights);

// Whether the box around a made print takes in its travel moves, which a reader leaves out.
enum class TravelBounds : std::uint8_t { included, excluded };

// The box around the moves of these layers.
BoundingBox boundsOfMoves(const std::vector<Layer>& layers, TravelBounds travel = TravelBounds::included);

// A job of these layers, taken as they are; every other field keeps its default.
PrintJob jobOfLayers(std::vector<Layer> layers);

// A file of the shared slicer fixtures read whole and loaded as a document loads it; null, with the
// test failed, when it is missing.
std::shared_ptr<const PrintJob> loadFixtureJob(std::string_view name);

} // namespace stratavue::test
