#pragma once

#include "GcodeAnalysis/MaterialProfile.h"

namespace stratavue {

// What every detector is told about the run.
struct AnalysisContext {
    MaterialProfile profile;
    int layerCount = 0;
    double layerHeight = 0.2; // mm: the job's, or 0.2 when it has none
    bool isDegraded = false;  // no segment of the job extrudes with a typed kind
    // The job's times come from a nominal feed rate (a model cut into contours for its preview),
    // so nothing can be judged from its speeds or durations.
    bool hasNominalTimes = false;

    bool operator==(const AnalysisContext&) const = default;
};

} // namespace stratavue
