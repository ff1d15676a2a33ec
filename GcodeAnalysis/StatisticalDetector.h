#pragma once

#include "GcodeAnalysis/PrintRiskDetector.h"
#include "GcodeCore/LayerAnomaly.h"
#include "GcodeCore/PrintAnalysis.h"

#include <optional>

namespace stratavue {

// Layers that stand out from the job's own medians (many more retractions, much longer,
// much slower), as retractionSpike, longLayer and speedDrop risks. Needs no profile. Layers
// that stand on the bed take no part, as the first layer takes none.
class StatisticalDetector final : public PrintRiskDetector {
public:
    StatisticalDetector() = default;
    explicit StatisticalDetector(PrintAnalysis::Options chosen) : options(chosen) {}

    PrintAnalysis::Options options;

    // One risk per kept anomaly, most severe anomaly first. Of the context: the layer height, to
    // tell the layers on the bed; whether times are made up; the declared minimum layer time and
    // feature speeds, which explain a slow layer.
    std::vector<Risk> examine(const PrintJob& job, const AnalysisContext& context) const override;
    // Whether most of a layer's fill, by length, is typed solid or bridge by the slicer: a bottom
    // or top layer, a solid one under a top or a deck bridged over the infill, long by design and
    // no longLayer.
    static bool isSolidLayer(const Layer& layer);
    // The risk of one anomaly: none for tooFastToCool or a layer outside the job; warning
    // above severity 0.6, else info; speed drops shown in mm/s.
    static std::optional<Risk> risk(const LayerAnomaly& anomaly, const PrintJob& job);
};

} // namespace stratavue
