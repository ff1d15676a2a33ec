#include "GcodeRender/SparseLevels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>

namespace stratavue::SparseLevels {

namespace {

// A layer whose next layer of its kind lays less than this share of its infill holds top surfaces.
constexpr float topSurfaceInfillShare = 0.5f;

} // namespace

std::uint64_t row(double z, std::size_t index, double pitch)
{
    if (!(pitch > 0.0)) {
        return index;
    }
    const double rounded = std::round(z / pitch);
    return rounded > 0.0 && std::isfinite(rounded) ? static_cast<std::uint64_t>(rounded) : 0;
}

// A picture leaving out levels below b keeps, in every band of 2^b rows, the highest layer of each kind
// (the object, or supports alone, which a slicer may print every few object layers), and draws it as a
// band reaching down over the band's rows: so a layer goes below the level of the highest grid bit in
// which its row differs from that of the next layer of its kind. The last layer of a kind, and one that
// holds top surfaces (its next layer lays far less infill), stay: the band under them would show what
// lies below, and so does the layer under the shown top one: the top layer is drawn as it is, so no band
// would otherwise cover the layers between it and the highest kept layer. Layer 0 and the shown top
// layer are always drawn.
std::vector<std::uint8_t> of(std::span<const LayerTraits> layers, std::int64_t shownTop)
{
    const std::int64_t top = std::min<std::int64_t>(shownTop, std::int64_t(layers.size()) - 1);
    std::vector<std::uint8_t> levels(layers.size(), alwaysDrawn);
    std::array<std::optional<std::size_t>, 2> next; // the layer above of each kind: object, supports alone
    for (std::size_t i = layers.size(); i-- > 0;) {
        const LayerTraits& layer = layers[i];
        if (!layer.drawable) {
            continue;
        }
        std::optional<std::size_t>& above = next[layer.supportOnly ? 1 : 0];
        std::uint8_t level = kept;
        const bool underTop = static_cast<std::int64_t>(i) + 1 == top;
        if (above && !underTop && !(layer.infillExtrusion * topSurfaceInfillShare > layers[*above].infillExtrusion)) {
            const std::uint64_t rows = layer.row ^ layers[*above].row;
            level =
                static_cast<std::uint8_t>(std::min<int>(std::max(static_cast<int>(std::bit_width(rows)) - 1, 0), kept));
        }
        levels[i] = i == 0 || static_cast<std::int64_t>(i) == top ? alwaysDrawn : level;
        above = i;
    }
    return levels;
}

} // namespace stratavue::SparseLevels
