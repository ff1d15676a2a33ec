#pragma once

#include "GcodeCore/HashCombine.h"

#include <glm/vec2.hpp>

#include <cstdint>

namespace stratavue {

// The square cells on which every layer of one analysis run is rasterised.
// Cell (x, y) covers origin + (x, y)·resolution to origin + (x + 1, y + 1)·resolution.
struct LayerGrid {
    glm::vec2 origin{0.0f};  // mm, lower-left corner of cell (0, 0)
    float resolution = 0.1f; // mm, side of one cell
    int width = 1;           // columns
    int height = 1;          // rows

    bool operator==(const LayerGrid&) const = default;

    // Most cells a grid built by covering() holds (one bitmap ≈ 8 MB).
    static constexpr std::int64_t maximumCellCount = 64'000'000;

    // A grid over the box minimum … maximum grown by margin on every side. The cell side is
    // at least 0.01 mm and is coarsened so the grid stays within maximumCellCount cells; a
    // non-finite box gives a 1 × 1 grid at the origin.
    static LayerGrid covering(glm::vec2 minimum, glm::vec2 maximum, float resolution, float margin);

    int wordsPerRow() const { return (width + 63) / 64; }
    // mm² of one cell.
    double cellArea() const { return double(resolution) * double(resolution); }
};

} // namespace stratavue

template <>
struct std::hash<stratavue::LayerGrid> {
    std::size_t operator()(const stratavue::LayerGrid& grid) const noexcept
    {
        std::size_t seed = 0;
        stratavue::hashCombine(seed, stratavue::hashableNumber(grid.origin.x));
        stratavue::hashCombine(seed, stratavue::hashableNumber(grid.origin.y));
        stratavue::hashCombine(seed, stratavue::hashableNumber(grid.resolution));
        stratavue::hashCombine(seed, grid.width);
        stratavue::hashCombine(seed, grid.height);
        return seed;
    }
};
