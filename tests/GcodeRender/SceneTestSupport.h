#pragma once

#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/Layer.h"
#include "GcodeCore/ParseProgress.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeCore/Segment.h"
#include "GcodeRender/PrintJobScene.h"
#include "GcodeRender/RenderQuality.h"
#include "tests/support/JobFactory.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <filesystem>
#include <type_traits>
#include <variant>
#include <vector>

namespace stratavue::test {

inline Segment segment(glm::vec3 from, glm::vec3 to, SegmentKind kind = SegmentKind::perimeterOuter,
                       float feedrate = 1800.0f, float extrusion = 0.05f, std::uint16_t tool = 0)
{
    Segment s = moveBetween(from, to, kind, feedrate, extrusion);
    s.tool = tool;
    return s;
}

// A layer at height z of `count` 1 mm moves along x, of the given kinds in turn.
inline Layer lineLayer(int id, float z, int count, std::vector<SegmentKind> kinds = {SegmentKind::perimeterOuter})
{
    std::vector<Segment> segments = movesAlongX(count, z, segment({}, {}, SegmentKind::perimeterOuter));
    for (std::size_t i = 0; i < segments.size(); ++i) {
        segments[i].kind = kinds[i % kinds.size()];
        segments[i].extrusion = segments[i].kind == SegmentKind::travel ? 0.0f : 0.05f;
    }
    return layerAt(id, z, std::move(segments));
}

// A job whose layers, bounds and duration source are taken as given.
inline PrintJob jobOf(std::vector<Layer> layers, PrintJob::DurationSource source = PrintJob::DurationSource::slicer)
{
    PrintJob job = jobOfLayers(std::move(layers));
    job.bounds = boundsOfMoves(job.layers, TravelBounds::excluded);
    job.durationSource = source;
    return job;
}

// Reads a G-code file into the scene as the application fills it: the header, then each layer as
// soon as it is read, on a plate of that size. The job read.
inline PrintJob streamIntoScene(const std::filesystem::path& file, PrintJobScene& scene, glm::vec2 plate)
{
    PrintJob job = GcodeParser{}.parseSynchronously(file, [&](const ParseProgress& progress) {
        std::visit(
            [&](const auto& element) {
                using Element = std::decay_t<decltype(element)>;
                if constexpr (std::is_same_v<Element, ParseProgress::HeaderReady>) {
                    scene.load(element.header, plate);
                } else if constexpr (std::is_same_v<Element, ParseProgress::LayerCompleted>) {
                    scene.append(element.layer);
                }
            },
            progress.value);
    });
    scene.finishLoading(job);
    return job;
}

// Segments drawn by a layer's installed parts.
inline std::int64_t drawnSegments(const SceneLayer& node)
{
    if (!node.built) {
        return 0;
    }
    std::int64_t indices = 0;
    for (const MeshPart& part : node.parts) {
        indices += part.indexCount;
    }
    return indices / indicesPerSegment(node.built->quality);
}

} // namespace stratavue::test
