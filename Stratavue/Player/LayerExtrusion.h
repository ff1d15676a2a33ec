#pragma once

#include "GcodeCore/PrintJob.h"

#include <vector>

namespace stratavue {

// Millimetres of filament of each layer of the job: the sum of every segment's extrusion,
// whatever its kind or sign. Layers are summed in parallel. Any thread.
std::vector<double> extrusionPerLayer(const PrintJob& job);

} // namespace stratavue
