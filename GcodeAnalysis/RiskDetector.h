#pragma once

#include "GcodeAnalysis/AnalysisContext.h"
#include "GcodeAnalysis/LayerExamination.h"
#include "GcodeAnalysis/Risk.h"

#include <vector>

namespace stratavue {

// A detector that examines one layer at a time. Implementations keep no mutable state:
// the engine calls one instance from several threads at once. examine never throws; it
// returns raw risks whose layer range is the examined layer.
class RiskDetector {
public:
    virtual ~RiskDetector() = default;
    // The kind of risk this detector reports.
    virtual RiskKind kind() const = 0;
    // Whether the detector takes part in a run with this context; asked once per run.
    virtual bool isEnabled(const AnalysisContext& context) const = 0;
    // The risks of one layer, possibly none.
    virtual std::vector<Risk> examine(const LayerExamination& examination, const AnalysisContext& context) const = 0;
};

} // namespace stratavue
