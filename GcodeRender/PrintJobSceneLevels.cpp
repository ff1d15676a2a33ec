#include "GcodeRender/PrintJobScene.h"

#include "GcodeRender/SparseLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace stratavue {

namespace {

// A layer that has something to draw.
bool hasMesh(const SceneLayer& layer) { return layer.indexCount() > 0; }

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

// The level of detail's rule (SparseLevels) on the scene's layers, the shown top layer being the current one.
std::vector<std::uint8_t> PrintJobScene::sparseLevels(float pitch) const
{
    std::vector<SparseLevels::LayerTraits> traits(layers_.size());
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        const SceneLayer& layer = layers_[i];
        if (!hasMesh(layer)) {
            continue;
        }
        traits[i] = {true, layer.built->supportOnly, layer.built->infillExtrusion,
                     SparseLevels::row(layer.layer.z, i, pitch)};
    }
    return SparseLevels::of(traits, currentLayerIndex_);
}

} // namespace stratavue
