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
#include <utility>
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

// The player's calls passed on, as they are, to a scene that takes the same calls (the drawn
// PrintJobScene, or a document's scene). The scene must outlive the adapter.
template <class Scene>
class ForwardingPlayerScene final : public PlayerScene {
public:
    explicit ForwardingPlayerScene(Scene& scene) : scene_(scene) {}

    void showLayer(std::int64_t index, double fraction) override { scene_.showLayer(index, fraction); }
    void setColorMode(ColorMode mode) override { scene_.setColorMode(mode); }
    void setStudio(const StudioStyle& style) override { scene_.setStudio(style); }
    void setFilter(SegmentFilter filter) override { scene_.setFilter(filter); }
    void setSectionCut(const SectionCut& cut) override { scene_.setSectionCut(cut); }
    void setToolColors(std::vector<RenderColor> colors) override { scene_.setToolColors(std::move(colors)); }
    void setRiskOverlay(RiskOverlay overlay) override { scene_.setRiskOverlay(std::move(overlay)); }
    void setPlateSize(glm::vec2 size) override { scene_.setPlateSize(size); }
    void setFocus(std::optional<BoundingBox> bounds, std::optional<std::uint8_t> level) override
    {
        scene_.setFocus(std::move(bounds), level);
    }

    Scene& scene() const { return scene_; }

private:
    Scene& scene_;
};

// The real scene behind the player.
using PrintJobPlayerScene = ForwardingPlayerScene<PrintJobScene>;

} // namespace stratavue
