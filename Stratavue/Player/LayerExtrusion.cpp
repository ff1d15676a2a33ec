/*
 * Adds up the filament of each layer in two passes: a parallel one over the segments, then a
 * serial one for deposits that have no segment. Each index belongs to one range, so the tasks
 * write to separate slots and need no lock.
 */
#include "Stratavue/Player/LayerExtrusion.h"

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>

namespace stratavue {

std::vector<double> extrusionPerLayer(const PrintJob& job, std::stop_token stop)
{
    // Sized up front, because the tasks write by index and the vector must not grow meanwhile.
    std::vector<double> sums(job.layers.size(), 0.0);
    tbb::task_arena arena(std::max(tbb::info::default_concurrency() - 1, 1));
    arena.execute([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, job.layers.size()),
                          [&](const tbb::blocked_range<std::size_t>& range) {
                              // Checked once per range; the layers of a skipped range keep 0.0.
                              if (stop.stop_requested()) {
                                  return;
                              }
                              for (std::size_t index = range.begin(); index != range.end(); ++index) {
                                  double sum = 0.0;
                                  for (const Segment& segment : job.layers[index].segments) {
                                      sum += double(segment.extrusion);
                                  }
                                  sums[index] = sum;
                              }
                          });
    });
    // Purges and flushes lay filament down without a segment: the bar counts them in their layer.
    const std::vector<double> withoutSegments = job.depositsWithoutSegments();
    // Needs at least one entry per layer in withoutSegments.
    for (std::size_t index = 0; index < sums.size(); ++index) {
        sums[index] += withoutSegments[index];
    }
    return sums;
}

} // namespace stratavue
