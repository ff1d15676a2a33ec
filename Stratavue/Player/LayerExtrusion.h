#pragma once

#include "GcodeCore/PrintJob.h"

#include <stop_token>
#include <vector>

namespace stratavue {

// Millimetres of filament of each layer of the job: the sum of every segment's extrusion,
// whatever its kind or sign, and what its extruder-only moves lay down. Layers are summed in parallel, every core but
// one. Any thread; once stop is requested the result is incomplete and must be dropped.
std::vector<double> extrusionPerLayer(const PrintJob& job, std::stop_token stop = {});

} // namespace stratavue
