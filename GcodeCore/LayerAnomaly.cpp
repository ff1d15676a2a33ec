/*
 * Converts anomaly kinds to and from their names and joins layer index and kind name into an id.
 */
#include "GcodeCore/LayerAnomaly.h"

namespace stratavue {

namespace {
// Must keep the order of both Kind and allLayerAnomalyKinds, since an index found here is used
// there.
constexpr std::array<std::string_view, 4> kindNames{"retractionSpike", "longLayer", "tooFastToCool", "speedDrop"};
} // namespace

std::string_view toString(LayerAnomaly::Kind kind) { return kindNames[static_cast<std::size_t>(kind)]; }

std::optional<LayerAnomaly::Kind> layerAnomalyKindFromString(std::string_view text)
{
    for (std::size_t i = 0; i < kindNames.size(); ++i) {
        if (kindNames[i] == text) {
            return allLayerAnomalyKinds[i];
        }
    }
    return std::nullopt;
}

std::string LayerAnomaly::id() const
{
    std::string text = std::to_string(layerIndex);
    text += '-';
    text += toString(kind);
    return text;
}

} // namespace stratavue
