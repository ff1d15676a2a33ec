#pragma once

#include "GcodeCore/Duration.h"
#include "GcodeCore/LayerAnomaly.h"
#include "GcodeCore/PrintJob.h"

#include <cstddef>
#include <stop_token>
#include <vector>

namespace stratavue::PrintAnalysis {

// Thresholds of the layer anomaly finder; the member defaults are the standard options.
struct Options {
    double highFactor = 3.0;       // multiple of the median above which a count or duration is abnormal
    double lowFactor = 0.5;        // fraction of the median feed rate below which a layer is slow
    int minimumRetractions = 8;    // fewest retractions of a retraction spike
    Seconds coolingThreshold{8.0}; // layers at least this long always have time to cool
    std::size_t limit = 40;        // most anomalies returned

    bool operator==(const Options&) const = default;

    static Options defaultOptions() { return Options{}; }
};

// Layers (after the first) that stand out from the job's own medians, most severe first,
// at most options.limit of them; none for a job of fewer than 5 layers. Checks `stop` between
// blocks of layers and throws Cancelled once it is requested. Pure; any thread.
[[nodiscard]] std::vector<LayerAnomaly> anomalies(const PrintJob& job, const Options& options = Options{},
                                                  std::stop_token stop = {});

} // namespace stratavue::PrintAnalysis
