#pragma once

#include <memory>

#include "GcodeRender/PrintJobScene.h"
#include "Stratavue/Model/DocumentScene.h"

namespace stratavue {

// The document scene drawn by the application: a PrintJobScene, whose layer meshes the loading
// thread builds ahead. GUI thread only, but for the preparer.
class PrintJobSceneAdapter final : public DocumentScene {
public:
    explicit PrintJobSceneAdapter(SegmentPalette palette = SegmentPalette::defaultPalette());

    // The scene the view draws.
    PrintJobScene& scene() { return scene_; }
    const PrintJobScene& scene() const { return scene_; }
    // The drawn scene behind a document scene, shared without ownership (whoever holds the document
    // scene keeps it alive); none when the document scene draws nothing.
    static std::shared_ptr<const PrintJobScene> drawnScene(DocumentScene& scene);

    LayerPreparer layerPreparer() const override;
    void load(const PrintHeader& header) override;
    void append(const Layer& layer, std::shared_ptr<const PreparedLayer> prepared) override;
    void finishLoading(const PrintJob& job) override;
    std::int64_t layerCount() const override;

    void showLayer(std::int64_t index, double fraction) override;
    void setColorMode(ColorMode mode) override;
    void setFilter(SegmentFilter filter) override;
    void setSectionCut(const SectionCut& cut) override;
    void setStudio(const StudioStyle& style) override;
    void setRiskOverlay(const RiskOverlay& overlay) override;
    void setFocus(std::optional<BoundingBox> bounds, std::optional<std::uint8_t> level) override;
    void setPlateSize(glm::vec2 size) override;
    void setToolColors(std::vector<RenderColor> colors) override;

    FeedrateRange speedRange() const override;
    std::vector<RenderColor> toolColors() const override;

private:
    PrintJobScene scene_;
};

} // namespace stratavue
