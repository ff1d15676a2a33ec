/*
 * Forwards the document's scene calls to the scene it holds, and lets layer meshes be built before
 * they are appended. The function from layerPreparer() builds a mesh and returns it behind the
 * PreparedLayer type; append() recovers the mesh from that type and hands it to the scene along
 * with the layer.
 */
#include "Stratavue/Documents/PrintJobSceneAdapter.h"

namespace stratavue {

namespace {

// A layer mesh built on the loading thread.
class PreparedMesh final : public DocumentScene::PreparedLayer {
public:
    explicit PreparedMesh(std::optional<LayerMeshBuilder::Built> mesh) : built(std::move(mesh)) {}
    // May be empty; append() passes it to the scene either way.
    std::optional<LayerMeshBuilder::Built> built;
};

} // namespace

PrintJobSceneAdapter::PrintJobSceneAdapter(SegmentPalette palette) : scene_(std::move(palette)) {}

DocumentScene::LayerPreparer PrintJobSceneAdapter::layerPreparer() const
{
    // The function captures nothing and works from its arguments alone, so it can run on the
    // loading thread without touching the adapter or its scene.
    return [](const PrintHeader& header, const Layer& layer,
              std::int64_t segmentsThroughLayer) -> std::shared_ptr<const PreparedLayer> {
        return std::make_shared<const PreparedMesh>(
            PrintJobScene::meshBuilder(header, segmentsThroughLayer).build(layer.segments));
    };
}

void PrintJobSceneAdapter::load(const PrintHeader& header)
{
    scene_.load(header);
}

void PrintJobSceneAdapter::append(const Layer& layer, std::shared_ptr<const PreparedLayer> prepared)
{
    // The cast gives null both for a missing prepared layer and for one of another type. The scene
    // then gets the layer without a mesh.
    if (const auto* mesh = dynamic_cast<const PreparedMesh*>(prepared.get()))
        scene_.append(layer, mesh->built);
    else
        scene_.append(layer);
}

void PrintJobSceneAdapter::finishLoading(const PrintJob& job)
{
    scene_.finishLoading(job);
}

std::int64_t PrintJobSceneAdapter::layerCount() const
{
    return std::int64_t(scene_.layerCount());
}

void PrintJobSceneAdapter::showLayer(std::int64_t index, double fraction)
{
    scene_.showLayer(index, fraction);
}

void PrintJobSceneAdapter::setColorMode(ColorMode mode)
{
    scene_.setColorMode(mode);
}

void PrintJobSceneAdapter::setFilter(SegmentFilter filter)
{
    scene_.setFilter(filter);
}

void PrintJobSceneAdapter::setSectionCut(const SectionCut& cut)
{
    scene_.setSectionCut(cut);
}

void PrintJobSceneAdapter::setStudio(const StudioStyle& style)
{
    scene_.setStudio(style);
}

void PrintJobSceneAdapter::setRiskOverlay(const RiskOverlay& overlay)
{
    scene_.setRiskOverlay(overlay);
}

void PrintJobSceneAdapter::setFocus(std::optional<BoundingBox> bounds, std::optional<std::uint8_t> level)
{
    scene_.setFocus(bounds, level);
}

void PrintJobSceneAdapter::setPlateSize(glm::vec2 size)
{
    scene_.setPlateSize(size);
}

void PrintJobSceneAdapter::setToolColors(std::vector<RenderColor> colors)
{
    scene_.setToolColors(std::move(colors));
}

FeedrateRange PrintJobSceneAdapter::speedRange() const
{
    return scene_.speedRange();
}

std::vector<RenderColor> PrintJobSceneAdapter::toolColors() const
{
    return scene_.toolColors();
}

} // namespace stratavue
