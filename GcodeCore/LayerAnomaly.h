#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stratavue {

// A layer that stands out from the typical layer of its own job.
struct LayerAnomaly {
    enum class Kind : std::uint8_t { retractionSpike, longLayer, tooFastToCool, speedDrop };

    int layerIndex = 0; // the layer's id
    Kind kind = Kind::retractionSpike;
    double severity = 0.0;       // at most 1
    double measuredValue = 0.0;  // count, seconds or mm/min depending on the kind
    double referenceValue = 0.0; // the job's median it was compared with, same unit

    bool operator==(const LayerAnomaly&) const = default;

    // "<layerIndex>-<kind>", e.g. "12-retractionSpike".
    std::string id() const;
};

inline constexpr std::array<LayerAnomaly::Kind, 4> allLayerAnomalyKinds{
    LayerAnomaly::Kind::retractionSpike,
    LayerAnomaly::Kind::longLayer,
    LayerAnomaly::Kind::tooFastToCool,
    LayerAnomaly::Kind::speedDrop,
};

std::string_view toString(LayerAnomaly::Kind kind);
std::optional<LayerAnomaly::Kind> layerAnomalyKindFromString(std::string_view text);

} // namespace stratavue
