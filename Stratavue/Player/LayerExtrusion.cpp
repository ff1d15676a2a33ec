#include "Stratavue/Player/LayerExtrusion.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace stratavue {

std::vector<double> extrusionPerLayer(const PrintJob& job)
{
    std::vector<double> sums(job.layers.size(), 0.0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, job.layers.size()),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t index = range.begin(); index != range.end(); ++index) {
                              double sum = 0.0;
                              for (const Segment& segment : job.layers[index].segments) {
                                  sum += double(segment.extrusion);
                              }
                              sums[index] = sum;
                          }
                      });
    return sums;
}

} // namespace stratavue
