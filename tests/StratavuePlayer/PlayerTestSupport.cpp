/*
 * Turns short layer plans into shared, constant print jobs, so that a test states only times,
 * heights and moves. evenJob() lays out regular plans with segment() and hands them to makeJob(),
 * which derives the layer numbers, the filament length and the bounds.
 */
#include "PlayerTestSupport.h"
#include "tests/support/JobFactory.h"

#include <algorithm>

namespace stratavue::test {

Segment segment(float fromX, float toX, float z, float feedrate, float extrusion, std::int32_t sourceLine)
{
    return moveBetween({fromX, 0.0f, z}, {toX, 0.0f, z}, SegmentKind::perimeterOuter, feedrate, extrusion, sourceLine);
}

std::shared_ptr<const PrintJob> makeJob(const std::vector<LayerPlan>& plans, double estimatedDuration)
{
    auto job = std::make_shared<PrintJob>();
    job->source = "/tmp/made-up.gcode";
    job->estimatedDuration = Seconds{estimatedDuration};
    job->filament.material = FilamentInfo::Material::pla;
    for (const LayerPlan& plan : plans) {
        // The size before the push is the new layer's index, so layers are numbered from 0 without
        // gaps.
        job->layers.push_back(layerAt(int(job->layers.size()), plan.z, plan.segments, Seconds{plan.startTime}));
        for (const Segment& s : plan.segments)
            job->filamentLength += s.extrusion;
    }
    job->bounds = boundsOfMoves(job->layers);
    return job;
}

std::shared_ptr<const PrintJob> evenJob(int count, int segmentsPerLayer, double estimatedDuration)
{
    std::vector<LayerPlan> plans;
    for (int i = 0; i < count; ++i) {
        LayerPlan plan;
        // For 4 layers over 100 s the starts are 0, 25, 50 and 75 s.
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
