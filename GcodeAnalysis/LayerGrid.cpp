/*
 * Turns a box and a wanted cell size into the raster's origin, cell side, columns and rows,
 * coarsening the cells when the area would need too many.
 */
#include "GcodeAnalysis/LayerGrid.h"

#include "GcodeAnalysis/ClampedCount.h"

#include <algorithm>
#include <cmath>

namespace stratavue {

LayerGrid LayerGrid::covering(glm::vec2 minimum, glm::vec2 maximum, float resolution, float margin)
{
    if (!std::isfinite(resolution)) {
        resolution = 0.1f;
    }
    if (resolution <= 0.01f) {
        resolution = 0.01f;
    }
    if (!std::isfinite(minimum.x) || !std::isfinite(minimum.y) || !std::isfinite(maximum.x) ||
        !std::isfinite(maximum.y)) {
        return LayerGrid{glm::vec2(0.0f), resolution, 1, 1};
    }
    const glm::vec2 origin = minimum - margin;
    glm::vec2 extent = maximum + margin - origin;
    // A box whose maximum lies below its minimum collapses to zero extent and still gets one cell.
    extent.x = extent.x > 0.0f ? extent.x : 0.0f;
    extent.y = extent.y > 0.0f ? extent.y : 0.0f;

    const double area = double(extent.x) * double(extent.y);
    if (area > 0.0) {
        // For 1000 × 1000 mm at 0.1 mm, sqrt(1,000,000 / 64,000,000) gives 0.125 mm, hence 8000 ×
        // 8000 cells.
        const double coarse = std::min(std::sqrt(area / double(maximumCellCount)), 1'000'000.0);
        if (coarse > double(resolution)) {
            resolution = static_cast<float>(coarse);
        }
    }
    const auto width =
        std::max<std::int64_t>(1, clampedCount(double(std::ceil(extent.x / resolution)), maximumCellCount, 1));
    // Both counts round up, so the rows get only what the width leaves of the cap.
    const auto height =
        std::max<std::int64_t>(1, clampedCount(double(std::ceil(extent.y / resolution)), maximumCellCount / width, 1));
    return LayerGrid{origin, resolution, static_cast<int>(width), static_cast<int>(height)};
}

} // namespace stratavue
