/*
 * Hands the player's calls on to a PrintJobScene held by reference, with the same arguments and in
 * the order they come. Nothing is stored, checked or altered on the way, so ranges and state are
 * the scene's matter.
 */
#include "Stratavue/Player/PlayerScene.h"

#include "GcodeRender/PrintJobScene.h"

#include <utility>

namespace stratavue {

PrintJobPlayerScene::PrintJobPlayerScene(PrintJobScene& scene)
    : scene_(scene)
{
}

void PrintJobPlayerScene::showLayer(std::int64_t index, double fraction) { scene_.showLayer(index, fraction); }
void PrintJobPlayerScene::setColorMode(ColorMode mode) { scene_.setColorMode(mode); }
void PrintJobPlayerScene::setStudio(const StudioStyle& style) { scene_.setStudio(style); }
void PrintJobPlayerScene::setFilter(SegmentFilter filter) { scene_.setFilter(filter); }
void PrintJobPlayerScene::setSectionCut(const SectionCut& cut) { scene_.setSectionCut(cut); }
// The colours arrive by value, so moving them on avoids a second copy of the vector.
void PrintJobPlayerScene::setToolColors(std::vector<RenderColor> colors) { scene_.setToolColors(std::move(colors)); }
void PrintJobPlayerScene::setRiskOverlay(RiskOverlay overlay) { scene_.setRiskOverlay(std::move(overlay)); }
void PrintJobPlayerScene::setPlateSize(glm::vec2 size) { scene_.setPlateSize(size); }

void PrintJobPlayerScene::setFocus(std::optional<BoundingBox> bounds, std::optional<std::uint8_t> level)
{
    scene_.setFocus(std::move(bounds), level);
}

} // namespace stratavue
