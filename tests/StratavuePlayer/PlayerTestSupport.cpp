#include "PlayerTestSupport.h"

#include <algorithm>

namespace stratavue::test {

Segment segment(float fromX, float toX, float z, float feedrate, float extrusion, std::int32_t sourceLine)
{
    Segment s;
    s.from = glm::vec3(fromX, 0.0f, z);
    s.to = glm::vec3(toX, 0.0f, z);
    s.kind = SegmentKind::perimeterOuter;
    s.feedrate = feedrate;
    s.extrusion = extrusion;
    s.sourceLine = sourceLine;
    return s;
}

std::shared_ptr<const PrintJob> makeJob(const std::vector<LayerPlan>& plans, double estimatedDuration)
{
    auto job = std::make_shared<PrintJob>();
    job->source = "/tmp/made-up.gcode";
    job->estimatedDuration = Seconds{estimatedDuration};
    job->filament.material = FilamentInfo::Material::pla;
    int id = 0;
    for (const LayerPlan& plan : plans) {
        Layer layer;
        layer.id = id++;
        layer.z = plan.z;
        layer.startTime = Seconds{plan.startTime};
        layer.segments = SegmentList(plan.segments);
        for (const Segment& s : plan.segments) {
            job->bounds.expand(s.from);
            job->bounds.expand(s.to);
            job->filamentLength += s.extrusion;
        }
        job->layers.push_back(std::move(layer));
    }
    return job;
}

std::shared_ptr<const PrintJob> evenJob(int count, int segmentsPerLayer, double estimatedDuration)
{
    std::vector<LayerPlan> plans;
    for (int i = 0; i < count; ++i) {
        LayerPlan plan;
        plan.startTime = estimatedDuration * i / count;
        plan.z = 0.2 * (i + 1);
        for (int s = 0; s < segmentsPerLayer; ++s) {
            plan.segments.push_back(segment(float(s), float(s + 1), float(plan.z), 3000.0f, 1.0f, i * 1000 + s + 1));
        }
        plans.push_back(std::move(plan));
    }
    return makeJob(plans, estimatedDuration);
}

} // namespace stratavue::test
