#include "GcodeRender/PrintJobScene.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

namespace stratavue {

namespace {

// A layer that has something to draw.
bool hasMesh(const SceneLayer& layer) { return layer.built && !layer.built->mesh.indices.empty(); }

// No picture leaves out a level this high.
constexpr std::uint8_t keptLevel = 16;

// A layer whose next layer of its kind lays less than this share of its infill holds top surfaces.
constexpr float topSurfaceInfillShare = 0.5f;

// The row of a layer on a grid of the layer pitch, counted from the plate.
std::uint64_t pitchRow(const SceneLayer& layer, std::size_t index, float pitch)
{
    if (!(pitch > 0.0f)) {
        return index;
    }
    const double row = std::round(layer.layer.z / static_cast<double>(pitch));
    return row > 0.0 && std::isfinite(row) ? static_cast<std::uint64_t>(row) : 0;
}

} // namespace

// The header's layer height stands in until two layers exist: a slicer may write it only at the end of
// the file, after the scene began with a default of its own.
float PrintJobScene::layerPitch() const
{
    std::vector<std::int64_t> steps; // micrometres
    std::optional<double> below;
    for (const SceneLayer& layer : layers_) {
        if (!hasMesh(layer) || layer.built->supportOnly) {
            continue;
        }
        if (below) {
            const double step = std::round((static_cast<double>(layer.layer.z) - *below) * 1000.0);
            if (step > 0.0 && std::isfinite(step)) {
                steps.push_back(static_cast<std::int64_t>(step));
            }
        }
        below = layer.layer.z;
    }
    if (steps.empty()) {
        return layerHeight_;
    }
    std::sort(steps.begin(), steps.end());
    std::int64_t mostOften = steps.front();
    std::size_t longestRun = 0;
    for (std::size_t i = 0; i < steps.size();) {
        std::size_t j = i;
        while (j < steps.size() && steps[j] == steps[i]) {
            ++j;
        }
        if (j - i > longestRun) {
            longestRun = j - i;
            mostOften = steps[i];
        }
        i = j;
    }
    return static_cast<float>(static_cast<double>(mostOften) / 1000.0);
}

// A picture leaving out levels below b keeps, in every band of 2^b rows of the layer pitch, the highest
// layer of each kind (the object, or supports alone, which a slicer may print every few object layers),
// and draws it as a band reaching down over the band's rows: so a layer goes below the level of the
// highest grid bit in which its row differs from that of the next layer of its kind. The last layer of a
// kind, and one that holds top surfaces (its next layer lays far less infill), stay: the band under them
// would show what lies below, and so does the layer under the shown top one: the top layer is drawn as
// it is, so no band would otherwise cover the layers between it and the highest kept layer. Layer 0 and
// the shown top layer (the one being printed) are always drawn.
std::vector<std::uint8_t> PrintJobScene::sparseLevels(float pitch) const
{
    const std::int64_t top = std::min<std::int64_t>(currentLayerIndex_, std::int64_t(layers_.size()) - 1);
    std::vector<std::uint8_t> levels(layers_.size(), alwaysDrawnLevel);
    std::array<std::optional<std::size_t>, 2> next; // the layer above of each kind: object, supports alone
    for (std::size_t i = layers_.size(); i-- > 0;) {
        if (!hasMesh(layers_[i])) {
            continue;
        }
        const LayerMeshBuilder::Built& built = *layers_[i].built;
        std::optional<std::size_t>& above = next[built.supportOnly ? 1 : 0];
        std::uint8_t level = keptLevel;
        const bool underTop = static_cast<std::int64_t>(i) + 1 == top;
        if (above && !underTop &&
            !(built.infillExtrusion * topSurfaceInfillShare > layers_[*above].built->infillExtrusion)) {
            const std::uint64_t rows = pitchRow(layers_[i], i, pitch) ^ pitchRow(layers_[*above], *above, pitch);
            level = static_cast<std::uint8_t>(
                std::min<int>(std::max(static_cast<int>(std::bit_width(rows)) - 1, 0), keptLevel));
        }
        levels[i] = i == 0 || static_cast<std::int64_t>(i) == top ? alwaysDrawnLevel : level;
        above = i;
    }
    return levels;
}

} // namespace stratavue
