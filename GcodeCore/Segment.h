#pragma once

#include "GcodeCore/Duration.h"
#include "GcodeCore/SegmentKind.h"

#include <glm/vec3.hpp>

#include <cmath>
#include <cstdint>

namespace stratavue {

// One straight move. A print holds tens of millions of these, so the record keeps
// exactly these fields and fits in 48 bytes.
struct Segment {
    glm::vec3 from{0.0f};
    glm::vec3 to{0.0f};
    SegmentKind kind = SegmentKind::unknown;
    // The slicer typed the move its overhang wall ("Overhang perimeter", "Overhang wall"): a wall
    // of the kind, colour and filter of the outer wall, printed at the slicer's bridge or
    // overhang speed rather than at its outer-wall speed. False for every other move.
    bool isOverhangWall = false;
    // The slicer typed the move a solid fill (PrusaSlicer's "Solid infill" and "Top solid infill",
    // Orca's "Top surface", Cura's "SKIN", …): of kind infill, laid line by line over the whole area.
    bool isSolidFill = false;
    float feedrate = 0.0f;  // mm/min as the F word gave it; 0 or less when none was usable
    float extrusion = 0.0f; // mm of filament deposited by this move
    std::uint16_t tool = 0; // readers bound tool numbers to maxToolNumber
    float lineWidth = defaultLineWidth;
    std::int32_t sourceLine = 0; // 1-based line of the command; below 1: no source line

    static constexpr float defaultLineWidth = 0.45f;
    static constexpr int maxToolNumber = 255;

    bool operator==(const Segment&) const = default;

    // Euclidean length in 32-bit floats: sqrt((dx² + dy²) + dz²). Inline: the reader takes it
    // for every move it emits.
    float length() const
    {
        const float dx = to.x - from.x;
        const float dy = to.y - from.y;
        const float dz = to.z - from.z;
        return std::sqrt((dx * dx + dy * dy) + dz * dz);
    }
    double feedrateMillimetersPerSecond() const { return double(feedrate) / 60.0; }
    // Time of the move at its feed rate; zero without a positive feed rate.
    Seconds duration() const;
};

static_assert(sizeof(Segment) <= 48, "a segment must stay within 48 bytes");

} // namespace stratavue
