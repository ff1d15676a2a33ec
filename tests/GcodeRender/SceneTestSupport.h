#pragma once

#include "GcodeCore/Layer.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeCore/Segment.h"

#include <glm/vec3.hpp>

#include <vector>

namespace stratavue::test {

inline Segment segment(glm::vec3 from, glm::vec3 to, SegmentKind kind = SegmentKind::perimeterOuter,
                       float feedrate = 1800.0f, float extrusion = 0.05f, std::uint16_t tool = 0)
{
    Segment s;
    s.from = from;
    s.to = to;
    s.kind = kind;
    s.feedrate = feedrate;
    s.extrusion = extrusion;
    s.tool = tool;
    return s;
}

// A layer at height z of `count` 1 mm moves along x, of the given kinds in turn.
inline Layer lineLayer(int id, float z, int count, std::vector<SegmentKind> kinds = {SegmentKind::perimeterOuter})
{
    std::vector<Segment> segments;
    segments.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const SegmentKind kind = kinds[std::size_t(i) % kinds.size()];
        segments.push_back(segment({float(i), 0.0f, z}, {float(i + 1), 0.0f, z}, kind, 1800.0f,
                                   kind == SegmentKind::travel ? 0.0f : 0.05f));
    }
    Layer layer;
    layer.id = id;
    layer.z = z;
    layer.segments = SegmentList(std::move(segments));
    return layer;
}

// A job whose layers, bounds and duration source are taken as given.
inline PrintJob jobOf(std::vector<Layer> layers, PrintJob::DurationSource source = PrintJob::DurationSource::slicer)
{
    PrintJob job;
    BoundingBox bounds;
    for (const Layer& layer : layers) {
        for (const Segment& s : layer.segments) {
            if (s.kind != SegmentKind::travel) {
                bounds.expand(s.from);
                bounds.expand(s.to);
            }
        }
    }
    job.layers = std::move(layers);
    job.bounds = bounds;
    job.durationSource = source;
    return job;
}

} // namespace stratavue::test
