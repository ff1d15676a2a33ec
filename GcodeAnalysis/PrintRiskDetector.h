#pragma once

#include "GcodeAnalysis/AnalysisContext.h"
#include "GcodeAnalysis/Risk.h"

#include <vector>

namespace stratavue {

struct PrintJob;

// A detector that looks at the whole print once per run, after the per-layer work.
// Implementations keep no mutable state; examine never throws.
class PrintRiskDetector {
public:
    virtual ~PrintRiskDetector() = default;
    // The raw risks of the whole print, possibly none.
    virtual std::vector<Risk> examine(const PrintJob& job, const AnalysisContext& context) const = 0;
};

} // namespace stratavue
