/*
 * Converts a risk's layer indices into heights of a given job, and hashes a risk field by field
 * for use as a key in unordered containers.
 */
#include "GcodeAnalysis/Risk.h"

#include "GcodeCore/PrintJob.h"

#include <algorithm>
#include <string_view>

namespace stratavue {

HeightRange Risk::zRange(const PrintJob& job) const
{
    if (job.layers.empty()) {
        return {};
    }
    // Clamping keeps indices from outside this job readable: in a job of 10 layers, the range 8 to
    // 12 uses layers 8 and 9. The ends are swapped if z falls between them, so lower never exceeds
    // upper.
    const int last = static_cast<int>(job.layers.size()) - 1;
    const double a = job.layers[static_cast<std::size_t>(std::clamp(layerRange.lower, 0, last))].z;
    const double b = job.layers[static_cast<std::size_t>(std::clamp(layerRange.upper, 0, last))].z;
    return b < a ? HeightRange{b, a} : HeightRange{a, b};
}

} // namespace stratavue

// Equal risks must hash equally, so a field mixed in here must also count in equality.
std::size_t std::hash<stratavue::Risk>::operator()(const stratavue::Risk& risk) const noexcept
{
    using stratavue::hashableNumber;
    std::size_t seed = 0;
    stratavue::hashCombine(seed, risk.id);
    stratavue::hashCombine(seed, stratavue::toString(risk.kind));
    stratavue::hashCombine(seed, static_cast<int>(risk.severity));
    stratavue::hashCombine(seed, risk.layerRange.lower);
    stratavue::hashCombine(seed, risk.layerRange.upper);
    for (int axis = 0; axis < 3; ++axis) {
        stratavue::hashCombine(seed, hashableNumber(risk.bounds.min[axis]));
        stratavue::hashCombine(seed, hashableNumber(risk.bounds.max[axis]));
    }
    // The count goes in ahead of the references, so the list's length also shapes the hash.
    stratavue::hashCombine(seed, risk.segments.size());
    for (const auto& ref : risk.segments) {
        stratavue::hashCombine(seed, ref.layer);
        stratavue::hashCombine(seed, ref.index);
    }
    stratavue::hashCombine(seed, risk.sourceLine);
    stratavue::hashCombine(seed, hashableNumber(risk.measure));
    stratavue::hashCombine(seed, hashableNumber(risk.threshold));
    stratavue::hashCombine(seed, static_cast<int>(risk.circumstance));
    stratavue::hashCombine(seed, hashableNumber(risk.area));
    return seed;
}
