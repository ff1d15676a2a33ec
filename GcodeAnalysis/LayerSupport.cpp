/*
 * Finds the earlier layers that carry a given one by comparing heights, and merges their
 * supporting footprints into one bitmap. A caller walking upwards asks base() for a layer, then
 * hands that layer's own footprint to keep(), which drops what the next layer does not stand on. A
 * footprint that is not in the cache is painted from the layer's segments when base() needs it.
 */
#include "GcodeAnalysis/LayerSupport.h"

#include "GcodeAnalysis/LayerFootprints.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace stratavue {

LayerSupport::LayerSupport(std::span<const Layer> layers, const LayerGrid& grid, double layerHeight, double reach)
    : layers_(layers), grid_(grid), layerHeight_(layerHeight), reach_(reach)
{}

bool LayerSupport::standsOnBed(std::span<const Layer> layers, std::size_t index, double layerHeight)
{
    if (index == 0) {
        return true;
    }
    if (index >= layers.size()) {
        return false;
    }
    // Strictly within, so that the second layer (one layer height up) never counts.
    return std::abs(layers[index].z - layers[0].z) < layerHeight - heightTolerance;
}

std::vector<int> LayerSupport::supportingLayers(std::span<const Layer> layers, std::size_t index, double layerHeight,
                                                double reach)
{
    if (index >= layers.size() || standsOnBed(layers, index, layerHeight)) {
        return {};
    }
    const double z = layers[index].z;
    const double depth = std::isfinite(reach) ? std::max(2.0 * layerHeight, reach) : 2.0 * layerHeight;
    // With z = 1.0, a layer height of 0.2 and no reach, the window runs from 0.599 to 0.999:
    // layers at 0.8 and 0.6 count, another at 1.0 does not.
    const double lowest = z - depth - heightTolerance;
    const double highest = z - heightTolerance;
    std::vector<int> below;
    for (std::size_t j = index; j-- > 0 && below.size() < std::size_t(maximumBaseLayers);) {
        const double height = layers[j].z;
        // The walk ends at the first layer outside the window instead of skipping it, so it never
        // picks up layers from beyond a change of height. The negated test also ends it on a NaN
        // height.
        if (!(height >= lowest && height < highest)) {
            break;
        }
        below.push_back(int(j));
    }
    if (below.empty()) {
        below.push_back(int(index) - 1); // layers thicker than the window: the one before, as ever
    }
    return below;
}

const LayerBitmap& LayerSupport::supportingFootprint(int index)
{
    auto found = footprints_.find(index);
    if (found == footprints_.end()) {
        found = footprints_.emplace(index, LayerFootprints(layers_[std::size_t(index)], grid_).supporting).first;
    }
    return found->second;
}

const LayerBitmap* LayerSupport::base(int index)
{
    const auto below = supportingLayers(layers_, std::size_t(index), layerHeight_, reach_);
    if (below.empty()) {
        return nullptr;
    }
    // Inserting into a std::map leaves references to its other entries valid, so this one survives
    // the painting of further layers below.
    const LayerBitmap& nearest = supportingFootprint(below.front());
    if (below.size() == 1) {
        return &nearest;
    }
    united_.assignUnion(nearest, supportingFootprint(below[1]));
    for (std::size_t k = 2; k < below.size(); ++k) {
        united_.unite(supportingFootprint(below[k]));
    }
    return &united_;
}

void LayerSupport::keep(int index, LayerBitmap supporting)
{
    footprints_.insert_or_assign(index, std::move(supporting));
    // Only what the next layer stands on stays; a later layer that reaches further back (after
    // the height went down) has its footprints painted again.
    const auto needed = supportingLayers(layers_, std::size_t(index) + 1, layerHeight_, reach_);
    // When the next layer stands on the bed or does not exist, needed is empty and the whole cache
    // is dropped.
    for (auto entry = footprints_.begin(); entry != footprints_.end();) {
        if (std::find(needed.begin(), needed.end(), entry->first) == needed.end()) {
            entry = footprints_.erase(entry);
        } else {
            ++entry;
        }
    }
}

} // namespace stratavue
