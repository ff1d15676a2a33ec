#pragma once

#include "GcodeAnalysis/Risk.h"

#include <optional>
#include <vector>

namespace stratavue {

struct PrintJob;

// Diagnosis of a failed print from the height at which it failed and the risks of its analysis.
class PostMortem {
public:
    // How far below the failure height a candidate's layers may end (mm).
    static constexpr double windowBelow = 5.0;
    // How far above the failure height a candidate's layers may begin (mm).
    static constexpr double windowAbove = 0.5;

    struct Verdict {
        enum class Kind : std::uint8_t { probableCause, adhesion, unknown };
        Kind kind = Kind::unknown;
        std::optional<Risk> cause; // the first candidate, for probableCause only
        bool operator==(const Verdict&) const = default;
    };

    struct Diagnosis {
        int layerIndex = 0;           // the layer at the failure height
        double z = 0.0;               // that layer's height (mm)
        std::vector<Risk> candidates; // around the height: most severe, then nearest, first
        Verdict verdict;
        bool operator==(const Diagnosis&) const = default;
    };

    // None when the job has no layers or the height is negative, not finite, or more than
    // 1.5 mm above the last layer. Pure.
    static std::optional<Diagnosis> diagnose(const PrintJob& job, const std::vector<Risk>& risks, double height);
};

} // namespace stratavue
