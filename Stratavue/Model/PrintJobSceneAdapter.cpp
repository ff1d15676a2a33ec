#include "Stratavue/Model/PrintJobSceneAdapter.h"

#include <tbb/task_arena.h>

namespace stratavue {

namespace {

// A layer mesh built on the loading thread. The scene, its one consumer, takes the mesh over
// rather than copy it, hence mutable behind the shared constant.
class PreparedMesh final : public DocumentScene::PreparedLayer {
public:
    explicit PreparedMesh(std::optional<LayerMeshBuilder::Built> mesh) : built(std::move(mesh)) {}
    mutable std::optional<LayerMeshBuilder::Built> built;
};

// Runs scene work that may spread over oneTBB's threads. While the GUI thread waits for its own
// parallel tasks it must not pick up others (a loading thread's mesh builds), or it stalls.
template <class Work>
void isolated(Work&& work)
{
    tbb::this_task_arena::isolate(std::forward<Work>(work));
}

} // namespace

PrintJobSceneAdapter::PrintJobSceneAdapter(SegmentPalette palette) : scene_(std::move(palette)) {}

DocumentScene::LayerPreparer PrintJobSceneAdapter::layerPreparer() const
{
    return [](const PrintHeader& header, const Layer& layer,
              std::int64_t segmentsThroughLayer) -> std::shared_ptr<const PreparedLayer> {
        // Planned only: the scene keeps no vertices (the renderer writes its own from the layer), so
        // writing them here would fill fresh memory only to drop it.
        return std::make_shared<const PreparedMesh>(
            PrintJobScene::meshBuilder(header, segmentsThroughLayer).plan(layer.segments));
    };
}

void PrintJobSceneAdapter::load(const PrintHeader& header)
{
    isolated([&] { scene_.load(header); });
}

void PrintJobSceneAdapter::append(const Layer& layer, std::shared_ptr<const PreparedLayer> prepared)
{
    isolated([&] {
        if (const auto* mesh = dynamic_cast<const PreparedMesh*>(prepared.get()))
            scene_.append(layer, std::move(mesh->built));
        else
            scene_.append(layer);
    });
}

void PrintJobSceneAdapter::finishLoading(const PrintJob& job)
{
    isolated([&] { scene_.finishLoading(job); });
}

std::int64_t PrintJobSceneAdapter::layerCount() const { return std::int64_t(scene_.layerCount()); }

void PrintJobSceneAdapter::showLayer(std::int64_t index, double fraction)
{
    isolated([&] { scene_.showLayer(index, fraction); });
}

void PrintJobSceneAdapter::setColorMode(ColorMode mode)
{
    isolated([&] { scene_.setColorMode(mode); });
}

void PrintJobSceneAdapter::setFilter(SegmentFilter filter)
{
    isolated([&] { scene_.setFilter(filter); });
}

void PrintJobSceneAdapter::setSectionCut(const SectionCut& cut)
{
    isolated([&] { scene_.setSectionCut(cut); });
}

void PrintJobSceneAdapter::setStudio(const StudioStyle& style)
{
    isolated([&] { scene_.setStudio(style); });
}

void PrintJobSceneAdapter::setRiskOverlay(const RiskOverlay& overlay)
{
    isolated([&] { scene_.setRiskOverlay(overlay); });
}

void PrintJobSceneAdapter::setFocus(std::optional<BoundingBox> bounds, std::optional<std::uint8_t> level)
{
    isolated([&] { scene_.setFocus(bounds, level); });
}

void PrintJobSceneAdapter::setPlateSize(glm::vec2 size)
{
    isolated([&] { scene_.setPlateSize(size); });
}

void PrintJobSceneAdapter::setToolColors(std::vector<RenderColor> colors)
{
    isolated([&] { scene_.setToolColors(std::move(colors)); });
}

FeedrateRange PrintJobSceneAdapter::speedRange() const { return scene_.speedRange(); }

std::vector<RenderColor> PrintJobSceneAdapter::toolColors() const { return scene_.toolColors(); }

std::shared_ptr<const PrintJobScene> PrintJobSceneAdapter::drawnScene(DocumentScene& scene)
{
    auto* adapter = dynamic_cast<PrintJobSceneAdapter*>(&scene);
    if (!adapter)
        return nullptr;
    return std::shared_ptr<const PrintJobScene>(std::shared_ptr<const void>(), &adapter->scene());
}

} // namespace stratavue
