/*
 * Turns a failure height into a diagnosis in three steps: find the layer at that height, gather
 * the risks whose height span lies near it, and rank them. The top-ranked risk becomes the
 * verdict. With no candidate left, the height alone decides between adhesion and unknown.
 */
#include "GcodeAnalysis/PostMortem.h"

#include "GcodeCore/PrintJob.h"

#include <algorithm>
#include <cmath>

namespace stratavue {

std::optional<PostMortem::Diagnosis> PostMortem::diagnose(const PrintJob& job, const std::vector<Risk>& risks,
                                                          double height)
{
    const auto& layers = job.layers;
    if (layers.empty() || !std::isfinite(height) || height < 0.0) {
        return std::nullopt;
    }
    if (height == 0.0) {
        height = 0.0; // −0 counts as 0
    }
    if (height > layers.back().z + windowAbove + 1.0) {
        return std::nullopt;
    }
    // Keeps rounding from dropping a layer: a height a hair under 0.4 still selects the layer at z
    // 0.4. With layers at 0.2, 0.4 and 0.6, height 0.5 gives index 1. A height below the first
    // layer gives index 0.
    constexpr double tolerance = 0.000001;
    const int count = static_cast<int>(layers.size());
    int index = 0;
    if (!(layers.front().z > height + tolerance)) {
        index = count - 1;
        for (int i = 1; i < count; ++i) {
            if (layers[std::size_t(i)].z > height + tolerance) {
                index = i - 1;
                break;
            }
        }
    }

    struct Candidate {
        const Risk* risk;
        double distance;
    };
    std::vector<Candidate> candidates;
    for (const auto& risk : risks) {
        if (risk.severity == Severity::info) {
            continue;
        }
        const HeightRange span = risk.zRange(job);
        if (height - windowBelow <= span.upper && span.lower <= height + windowAbove) {
            // Distance is measured to the top of the span even when the height lies inside it: at
            // height 10, a span 2 to 30 counts as 20 away and ranks behind an equally severe one
            // ending at 9.8.
            candidates.push_back({&risk, std::abs(height - span.upper)});
        }
    }
    // Stable, so full ties keep the order of the input risks.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.risk->severity != b.risk->severity) {
            return a.risk->severity > b.risk->severity;
        }
        return a.distance < b.distance;
    });

    Diagnosis diagnosis;
    diagnosis.layerIndex = index;
    diagnosis.z = layers[std::size_t(index)].z;
    diagnosis.candidates.reserve(candidates.size());
    for (const auto& candidate : candidates) {
        diagnosis.candidates.push_back(*candidate.risk);
    }
    if (!diagnosis.candidates.empty()) {
        diagnosis.verdict = Verdict{Verdict::Kind::probableCause, diagnosis.candidates.front()};
    } else {
        // The limit is three layers but at least 1.5 mm: 0.2 mm layers give 1.5, 0.6 mm layers
        // 1.8.
        double limit = 1.5;
        if (job.layerHeight && *job.layerHeight > 0.0) {
            limit = std::max(3.0 * *job.layerHeight, 1.5);
        }
        diagnosis.verdict = Verdict{height <= limit ? Verdict::Kind::adhesion : Verdict::Kind::unknown, std::nullopt};
    }
    return diagnosis;
}

} // namespace stratavue
