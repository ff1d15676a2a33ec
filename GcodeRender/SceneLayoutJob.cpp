/*
 * Computes new layouts for the job's layers in parallel and returns them with the stamps the scene
 * checks. Scene-wide settings are gathered once into a shared context; each layer then remakes its
 * draw order and is partitioned under its own index. The job's members are only read, and a
 * request on either stop token ends the run without a result.
 */
#include "GcodeRender/SceneLayoutJob.h"

#include "GcodeRender/LayerMeshBuilder.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace stratavue {

std::optional<SceneLayoutJob::Result> SceneLayoutJob::run(std::stop_token stop) const
{
    const auto stopped = [&] { return stop.stop_requested() || dropped_.stop_requested(); };
    // The palette and overlay pointers lead into this job, so it must outlive the run. Set in a
    // local copy, they cannot go stale when the job is moved.
    LayerPartitioner::Context shared = context_;
    shared.palette = &palette_;
    shared.riskOverlay = &riskOverlay_;
    shared.toolColors = toolColors_;

    Result result;
    result.generation = generation_;
    result.layerCount = context_.layerCount;
    result.speedRange = context_.speedRange;
    result.filter = context_.filter;
    result.cut = context_.cut;
    // Sized before the loop, so each task writes its own slot without a lock and the results keep
    // the order of the inputs.
    result.layers.resize(inputs_.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, inputs_.size(), 4),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t k = range.begin(); k != range.end() && !stopped(); ++k) {
                              const Input& input = inputs_[k];
                              LayerPartitioner::Context context = shared;
                              context.layerIndex = std::int64_t(input.position);
                              // The scene's mesh was planned from these segments by the same rule, so the order made
                              // again here is its order.
                              LayerMeshBuilder::Built built;
                              built.quality = input.quality;
                              built.order = LayerMeshBuilder::drawOrder(input.segments);
                              built.bounds = input.bounds;
                              LayerLayout& out = result.layers[k];
                              out.position = input.position;
                              out.meshVersion = input.meshVersion;
                              out.indexVersion = input.indexVersion;
                              out.layout = LayerPartitioner{input.quality}.layout(built, input.segments, context);
                          }
                      });
    // A stop leaves the skipped slots at their defaults, so a partial result is never handed out.
    if (stopped()) {
        return std::nullopt;
    }
    return result;
}

} // namespace stratavue
