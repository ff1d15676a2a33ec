#pragma once

#include "GcodeCore/BoundingBox.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace stratavue {

// A vertical cut plane across x or y at a share of the print's extent; one side is kept.
struct SectionCut {
    enum class Axis : std::uint8_t { x, y };

    // The cut turned into a plane for one print, in millimetres.
    struct Resolved {
        Axis axis = Axis::x;
        float position = 0.0f;
        bool keepsLowerSide = true;

        bool operator==(const Resolved&) const = default;

        // True when a segment whose midpoint along the axis is at the given coordinate stays drawn.
        bool keeps(float midpoint) const { return keepsLowerSide ? !(midpoint > position) : !(midpoint < position); }
    };

    bool isEnabled = false;
    Axis axis = Axis::x;
    float fraction = 0.5f;
    bool keepsLowerSide = true;

    bool operator==(const SectionCut&) const = default;

    // The plane for a print's bounds; none when disabled or when the bounds have no extent on the axis.
    std::optional<Resolved> resolve(const BoundingBox& bounds) const;
};

std::string_view toString(SectionCut::Axis axis);
std::optional<SectionCut::Axis> sectionCutAxisFromString(std::string_view text);

} // namespace stratavue
