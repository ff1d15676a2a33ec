#pragma once

#include "Stratavue/Player/PlayerScene.h"

namespace stratavue::bench {

// A scene that shows nothing: the benchmarks of a window measure the window, not its 3D view.
class SilentPlayerScene final : public PlayerScene {
public:
    void showLayer(std::int64_t, double) override {}
    void setColorMode(ColorMode) override {}
    void setFilter(SegmentFilter) override {}
    void setSectionCut(const SectionCut&) override {}
    void setStudio(const StudioStyle&) override {}
    void setRiskOverlay(RiskOverlay) override {}
    void setFocus(std::optional<BoundingBox>, std::optional<std::uint8_t>) override {}
    void setPlateSize(glm::vec2) override {}
    void setToolColors(std::vector<RenderColor>) override {}
};

} // namespace stratavue::bench
