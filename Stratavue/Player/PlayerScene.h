#pragma once

#include "GcodeCore/BoundingBox.h"
#include "GcodeRender/ColorMode.h"
#include "GcodeRender/RenderColor.h"
#include "GcodeRender/RiskOverlay.h"
#include "GcodeRender/SectionCut.h"
#include "GcodeRender/SegmentFilter.h"
#include "GcodeRender/StudioStyle.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace stratavue {

class PrintJobScene;

// The scene as the player drives it: the calls a replay makes into the document's 3D scene.
// GUI thread only.
class PlayerScene {
public:
    virtual ~PlayerScene() = default;

    // Shows layers 0 … index − 1 whole and layer `index` up to `fraction` of its segments.
    virtual void showLayer(std::int64_t index, double fraction) = 0;
    virtual void setColorMode(ColorMode mode) = 0;
    virtual void setStudio(const StudioStyle& style) = 0;
    virtual void setFilter(SegmentFilter filter) = 0;
    virtual void setSectionCut(const SectionCut& cut) = 0;
    virtual void setToolColors(std::vector<RenderColor> colors) = 0;
    virtual void setRiskOverlay(RiskOverlay overlay) = 0;
    // Width and depth of the bed in millimetres.
    virtual void setPlateSize(glm::vec2 size) = 0;
    // Focuses a zone with a marker of that level; none clears the focus.
    virtual void setFocus(std::optional<BoundingBox> bounds, std::optional<std::uint8_t> level) = 0;
};

// The real scene behind the player. The scene must outlive the adapter.
class PrintJobPlayerScene final : public PlayerScene {
public:
    explicit PrintJobPlayerScene(PrintJobScene& scene);

    void showLayer(std::int64_t index, double fraction) override;
    void setColorMode(ColorMode mode) override;
    void setStudio(const StudioStyle& style) override;
    void setFilter(SegmentFilter filter) override;
    void setSectionCut(const SectionCut& cut) override;
    void setToolColors(std::vector<RenderColor> colors) override;
    void setRiskOverlay(RiskOverlay overlay) override;
    void setPlateSize(glm::vec2 size) override;
    void setFocus(std::optional<BoundingBox> bounds, std::optional<std::uint8_t> level) override;

    PrintJobScene& scene() const { return scene_; }

private:
    PrintJobScene& scene_;
};

} // namespace stratavue
