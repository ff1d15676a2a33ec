/*
 * Passes each player call straight to the scene given at construction, with the same arguments and
 * no checks on the way. Limits on a layer index or a fraction are therefore left to the scene.
 */
#include "Stratavue/Player/DocumentPlayerScene.h"

#include "Stratavue/Documents/DocumentScene.h"

#include <utility>

namespace stratavue {

DocumentPlayerScene::DocumentPlayerScene(DocumentScene& scene)
    : scene_(scene)
{
}

void DocumentPlayerScene::showLayer(std::int64_t index, double fraction) { scene_.showLayer(index, fraction); }
void DocumentPlayerScene::setColorMode(ColorMode mode) { scene_.setColorMode(mode); }
void DocumentPlayerScene::setStudio(const StudioStyle& style) { scene_.setStudio(style); }
void DocumentPlayerScene::setFilter(SegmentFilter filter) { scene_.setFilter(filter); }
void DocumentPlayerScene::setSectionCut(const SectionCut& cut) { scene_.setSectionCut(cut); }
// Taken by value and moved on, so this step adds no second copy of the vector.
void DocumentPlayerScene::setToolColors(std::vector<RenderColor> colors) { scene_.setToolColors(std::move(colors)); }
void DocumentPlayerScene::setRiskOverlay(RiskOverlay overlay) { scene_.setRiskOverlay(overlay); }
void DocumentPlayerScene::setPlateSize(glm::vec2 size) { scene_.setPlateSize(size); }

void DocumentPlayerScene::setFocus(std::optional<BoundingBox> bounds, std::optional<std::uint8_t> level)
{
    // An empty bounds or level is passed on as empty; neither is replaced by a default.
    scene_.setFocus(std::move(bounds), level);
}

} // namespace stratavue
