#pragma once

#include "Stratavue/Player/PlayerScene.h"

namespace stratavue {

class DocumentScene;

// The player's calls into a document's scene. The scene must outlive the adapter.
class DocumentPlayerScene final : public PlayerScene {
public:
    explicit DocumentPlayerScene(DocumentScene& scene);

    void showLayer(std::int64_t index, double fraction) override;
    void setColorMode(ColorMode mode) override;
    void setStudio(const StudioStyle& style) override;
    void setFilter(SegmentFilter filter) override;
    void setSectionCut(const SectionCut& cut) override;
    void setToolColors(std::vector<RenderColor> colors) override;
    void setRiskOverlay(RiskOverlay overlay) override;
    void setPlateSize(glm::vec2 size) override;
    void setFocus(std::optional<BoundingBox> bounds, std::optional<std::uint8_t> level) override;

    DocumentScene& scene() const { return scene_; }

private:
    DocumentScene& scene_;
};

} // namespace stratavue
