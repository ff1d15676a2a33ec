/*
 * Turns a progress element into a completed share: layers examined over layers to examine, 1 when
 * finished, and no value for anything else.
 */
#include "GcodeAnalysis/AnalysisProgress.h"

namespace stratavue {

std::optional<double> AnalysisProgress::fraction() const
{
    if (const auto* examined = std::get_if<Examined>(&value)) {
        if (examined->layerCount < 1) {
            return std::nullopt;
        }
        return (double(examined->layerIndex) + 1.0) / double(examined->layerCount);
    }
    if (std::holds_alternative<Finished>(value)) {
        return 1.0;
    }
    return std::nullopt;
}

} // namespace stratavue
