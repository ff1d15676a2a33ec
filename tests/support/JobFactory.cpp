/*
 * Builds moves, layers and whole jobs for tests, either from a few given values or from a fixture
 * file. The made-up path goes from segments to layers to a job, and nothing checks that the pieces
 * agree with each other. The fixture path reads the bytes and runs the synchronous loader with a
 * default parser and slicer.
 */
#include "tests/support/JobFactory.h"

#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/PrintJobLoader.h"
#include "GcodeCore/STLSlicer.h"
#include "tests/support/Fixtures.h"

#include <algorithm>
#include <utility>

namespace stratavue::test {

Segment moveBetween(glm::vec3 from, glm::vec3 to, SegmentKind kind, float feedrate, float extrusion,
                    std::int32_t sourceLine)
{
    return Segment{
        .from = from, .to = to, .kind = kind, .feedrate = feedrate, .extrusion = extrusion, .sourceLine = sourceLine};
}

std::vector<Segment> movesAlongX(int count, float z, const Segment& pattern)
{
    std::vector<Segment> segments;
    // A negative count would turn into a huge size; clamped to 0, it gives an empty list.
    segments.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        Segment segment = pattern;
        segment.from = {float(i), 0.0f, z};
        segment.to = {float(i + 1), 0.0f, z};
        segment.sourceLine = pattern.sourceLine > 0 ? pattern.sourceLine + i : pattern.sourceLine;
        segments.push_back(segment);
    }
    return segments;
}

Layer layerAt(int id, double z, std::vector<Segment> segments, Seconds startTime)
{
    Layer layer;
    layer.id = id;
    layer.z = z;
    layer.segments = SegmentList(std::move(segments));
    layer.startTime = startTime;
    return layer;
}

std::vector<Layer> layersAtHeights(const std::vector<double>& heights)
{
    std::vector<Layer> layers;
    // The size before each push is the next id, so the first layer gets 0.
    for (const double z : heights)
        layers.push_back(layerAt(int(layers.size()), z));
    return layers;
}

BoundingBox boundsOfMoves(const std::vector<Layer>& layers, TravelBounds travel)
{
    BoundingBox bounds;
    for (const Layer& layer : layers) {
        for (const Segment& segment : layer.segments) {
            if (segment.kind == SegmentKind::travel && travel == TravelBounds::excluded)
                continue;
            bounds.expand(segment.from);
            bounds.expand(segment.to);
        }
    }
    return bounds;
}

PrintJob jobOfLayers(std::vector<Layer> layers)
{
    PrintJob job;
    job.layers = std::move(layers);
    return job;
}

std::shared_ptr<const PrintJob> loadFixtureJob(std::string_view name)
{
    const std::filesystem::path path = fixturePath(name);
    // The expectation in fixturePath doesn't stop the test, so without this return an empty buffer
    // would go to the loader.
    if (!std::filesystem::exists(path))
        return nullptr;
    const std::vector<std::byte> contents = readWholeFile(path);
    return std::make_shared<const PrintJob>(
        PrintJobLoader::jobSynchronously(contents, path.string(), GcodeParser{}, STLSlicer{}));
}

} // namespace stratavue::test
