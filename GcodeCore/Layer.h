#pragma once

#include "GcodeCore/Duration.h"
#include "GcodeCore/Retraction.h"
#include "GcodeCore/SegmentList.h"

#include <optional>
#include <vector>

namespace stratavue {

struct FeedrateRange {
    float lowerBound = 0.0f;
    float upperBound = 0.0f;
    bool operator==(const FeedrateRange&) const = default;
};

// One layer of a print job. Copies share the segment array.
struct Layer {
    int id = 0;   // the layer's index in its job
    double z = 0; // height in mm
    SegmentList segments;
    Seconds startTime{0.0}; // from the start of the print
    std::vector<Retraction> retractions;

    bool operator==(const Layer&) const = default;

    // Moving time only: the sum of the segments' durations (dwells are not in it).
    Seconds duration() const;
    // Smallest and largest positive feed rate of the non-travel segments, if any.
    std::optional<FeedrateRange> extrusionFeedrateRange() const;
};

} // namespace stratavue
