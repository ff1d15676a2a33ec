#pragma once

#include "GcodeAnalysis/RiskKind.h"
#include "GcodeAnalysis/SegmentRef.h"
#include "GcodeAnalysis/Severity.h"
#include "GcodeAnalysis/Uuid.h"
#include "GcodeCore/BoundingBox.h"

#include <cstdint>
#include <vector>

namespace stratavue {

struct PrintJob;

// A closed range of layer indices, lower ≤ upper.
struct LayerRange {
    int lower = 0;
    int upper = 0;
    bool operator==(const LayerRange&) const = default;
};

// A closed range of heights in millimetres.
struct HeightRange {
    double lower = 0.0;
    double upper = 0.0;
    bool operator==(const HeightRange&) const = default;
};

// What a detector established about a finding beyond its measure, which the finding says.
enum class RiskCircumstance : std::uint8_t {
    none,
    // The slicer already slowed the layer down to the slowest print speed it declares: it could
    // do no more for its minimum layer time.
    slowedToMinimumSpeed,
};

// One finding of the analysis. measure and threshold are in the unit of the kind.
struct Risk {
    Uuid id;
    RiskKind kind = RiskKind::overhang;
    Severity severity = Severity::info;
    LayerRange layerRange;
    BoundingBox bounds;
    std::vector<SegmentRef> segments;
    std::int32_t sourceLine = 0; // 0 when none
    double measure = 0.0;
    double threshold = 0.0;
    RiskCircumstance circumstance = RiskCircumstance::none;
    // The area of the print the finding concerns, in mm² summed over its layers, where its
    // detector knows it (an overhang: the cells that hang; a speed or flow spike: the lines laid
    // too fast); 0 where it does not, and its box stands for it.
    double area = 0.0;

    bool operator==(const Risk&) const = default;

    // Heights of the first and last layer of the range (indices clamped into the job),
    // smaller first. The job must have at least one layer.
    HeightRange zRange(const PrintJob& job) const;
};

} // namespace stratavue

template <>
struct std::hash<stratavue::Risk> {
    std::size_t operator()(const stratavue::Risk& risk) const noexcept;
};
