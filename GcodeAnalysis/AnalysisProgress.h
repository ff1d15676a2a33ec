#pragma once

#include "GcodeAnalysis/AnalysisReport.h"
#include "GcodeAnalysis/Risk.h"

#include <functional>
#include <optional>
#include <variant>

namespace stratavue {

// One element of an analysis stream: Examined and Found interleaved while layers are
// examined, then the whole-print Found elements, then exactly one Finished.
struct AnalysisProgress {
    // layerIndex + 1 layers of layerCount have been examined so far; rises with every element.
    struct Examined {
        int layerIndex = 0;
        int layerCount = 0;
        bool operator==(const Examined&) const = default;
    };
    // A risk found while the run goes on, consolidated within its chunk only (a preview).
    struct Found {
        Risk risk;
    };
    // The report of the run, consolidated over all layers; the last element.
    struct Finished {
        AnalysisReport report;
    };

    std::variant<Examined, Found, Finished> value;

    // (layerIndex + 1) / layerCount for Examined (none when layerCount < 1), 1 for Finished,
    // none for Found.
    std::optional<double> fraction() const;
};

// Receives each element of an analysis stream on the thread that called the engine.
using AnalysisProgressCallback = std::function<void(const AnalysisProgress&)>;

} // namespace stratavue
