#pragma once

#include "GcodeCore/BoundingBox.h"
#include "GcodeCore/Layer.h"
#include "GcodeCore/PrintHeader.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeRender/ColorMode.h"
#include "GcodeRender/LayerMeshBuilder.h"
#include "GcodeRender/LayerPartitioner.h"
#include "GcodeRender/RenderQuality.h"
#include "GcodeRender/RiskOverlay.h"
#include "GcodeRender/SceneLayoutJob.h"
#include "GcodeRender/SceneLight.h"
#include "GcodeRender/SceneMaterial.h"
#include "GcodeRender/SceneMesh.h"
#include "GcodeRender/SceneTransform.h"
#include "GcodeRender/SectionCut.h"
#include "GcodeRender/SegmentFilter.h"
#include "GcodeRender/SegmentPalette.h"
#include "GcodeRender/SparseLevels.h"
#include "GcodeRender/StudioStyle.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <stop_token>
#include <unordered_map>
#include <vector>

namespace stratavue {

// One layer of the print in the scene; its position in PrintJobScene::layers() is the job's layer index.
// Every version is a stamp of the scene's change counter: a renderer keeps the stamps it uploaded
// and re-reads only what carries a newer one.
struct SceneLayer {
    Layer layer;
    // None when the layer has nothing to draw. The scene keeps no copy of the vertices (built->vertices
    // stays empty) nor of the indices: they are written where they are drawn from, by writeVertices and
    // writeIndices, from the layer's segments.
    std::optional<LayerMeshBuilder::Built> built;
    LayerMeshBuilder builder; // the settings the layer's vertices are written with
    std::optional<LayerPartitioner::Layout> layout;
    std::vector<MeshPart> parts;  // what to draw now: ranges of the indices writeIndices writes
    std::vector<int> materialIds; // part n draws with PrintJobScene::materials()[materialIds[n]]
    bool enabled = true;
    bool needsLayout = true;
    double appliedFraction = -1.0; // the fraction whose parts are installed, −1 for none

    std::uint64_t meshVersion = 0;  // vertices (written once, when the layer arrives)
    std::uint64_t indexVersion = 0; // indices, those of each new layout
    std::uint64_t drawVersion = 0;  // parts, material ids or enabled state

    // Scene-wide values the current layout was made with; the filter and the cut choose its indices.
    std::int64_t layoutLayerCount = 0;
    FeedrateRange layoutSpeedRange{};
    SegmentFilter layoutFilter = SegmentFilter::defaultFilter();
    std::optional<SectionCut::Resolved> layoutCut;

    // Vertices of the layer mesh: order.size() × vertices per segment, none without a mesh.
    std::size_t vertexCount() const;
    // Writes the layer's vertices into `out` (vertexCount() of them), as the builder wrote them.
    // Reads only this layer and its shared segments: callable from any thread while the scene is unchanged.
    void writeVertices(std::span<MeshVertex> out) const;
    // The layer's vertices, made afresh (for a reader that wants a copy: an export, a test).
    std::vector<MeshVertex> vertices() const;
    // Indices of the layer mesh, those its parts draw and zeros after them: room for every drawable
    // segment, whichever the layout keeps; none without a mesh.
    std::size_t indexCount() const;
    // Writes the current layout's indices into `out` (indexCount() of them). Reads only this layer and its
    // shared segments: callable from any thread while the scene is unchanged.
    void writeIndices(std::span<std::uint32_t> out) const;
    // The layer's indices, made afresh (for a reader that wants a copy: a test).
    std::vector<std::uint32_t> indices() const;
};

// A surface of the stage (ground, plate, grid, zone marker), placed in print millimetres under content.
struct StageSurface {
    SceneMesh mesh;
    BoundingBox bounds; // of the mesh, in its own coordinates
    int materialId = 0; // drawn whole with PrintJobScene::materials()[materialId]
    SceneTransform transform;
    bool enabled = true;
    std::uint64_t meshVersion = 0;
    std::uint64_t version = 0; // any change of the surface, its mesh included
};

// Stamps of the last change of each area of the scene; `any` moves with every change.
struct SceneVersions {
    std::uint64_t any = 0;
    std::uint64_t layers = 0;     // layer list made or replaced, layers bound to a job
    std::uint64_t layerDraws = 0; // the newest drawVersion or indexVersion of any layer
    std::uint64_t materials = 0;
    std::uint64_t stage = 0;
    std::uint64_t lights = 0;
    std::uint64_t transforms = 0; // content or camera target moved

    bool operator==(const SceneVersions&) const = default;
};

// What the quick picture of a scene's view draws (a renderer's frame while the view moves): the shown
// layers of sparse level keptFrom and above (PrintJobScene::sparseLevels), then those of the lower
// levels, one level at a time from the sparsest, while all it draws holds at most indexBudget indices.
struct QuickPictureLayers {
    std::size_t indexBudget = 0;
    int keptFrom = 0;
};

// The 3D scene of one print job, as plain data. Filled in stream order (load, append per layer,
// finishLoading), then driven by the player. Confined to one thread (the GUI thread); mesh building
// and layouts use all cores within each call, and no thread outlives a call.
//
// Node tree: root (scale 0.001, −90° about x: print millimetres, z up, to world metres, y up)
//   ├─ content (the recentring translation)
//   │    ├─ layerRoot: layers()
//   │    └─ ground(), plate(), grid(), zoneMarker()
//   ├─ cameraTarget
//   └─ lightRoot: lights()
class PrintJobScene {
public:
    explicit PrintJobScene(SegmentPalette palette = SegmentPalette::defaultPalette());
    PrintJobScene(PrintJobScene&&) noexcept;
    ~PrintJobScene(); // drops a pending background layout: a job still running for it stops

    // Prepares the scene for a new job: clears the layers and stage, builds plate, grid and ground.
    void load(const PrintHeader& header, std::optional<glm::vec2> plateSize = std::nullopt);
    // Adds the next layer of the stream, drawn whole. Throws SceneError when its mesh cannot be made.
    void append(const Layer& layer);
    // The builder the scene uses for a layer of a stream loaded with this header, given the segment
    // count of all layers up to and including it. Thread-safe: a loading thread can build ahead.
    static LayerMeshBuilder meshBuilder(const PrintHeader& header, std::int64_t segmentsThroughLayer);
    // Adds the next layer with the result of meshBuilder(…).build(layer.segments) made elsewhere;
    // a mesh that does not fit the scene's own settings is built again.
    void append(const Layer& layer, std::optional<LayerMeshBuilder::Built> built);
    // Adds the next layers of the stream, building their meshes in parallel; the same result as
    // appending them one by one.
    void appendLayers(std::span<const Layer> layers);
    // Completes the scene from the finished job: afterwards node i holds job layer i (sharing its
    // segments) and nothing else; takes its bounds, refreshes stale layouts.
    void finishLoading(const PrintJob& job);
    std::size_t layerCount() const { return layers_.size(); }

    // Shows layers 0 … index, the last one up to the fraction of its visible segments.
    void showLayer(std::int64_t index, double fraction);
    void showAllLayers();
    void setColorMode(ColorMode mode);
    void setFilter(SegmentFilter filter);
    void setSectionCut(const SectionCut& cut);
    void setToolColors(std::vector<RenderColor> colors);
    void setRiskOverlay(RiskOverlay overlay);
    void setFilamentColor(RenderColor color);

    // Receives each background layout job, on the scene's thread, from within the call that made it;
    // it starts the job elsewhere and must not call back into the scene.
    using LayoutHandOff = std::function<void(SceneLayoutJob job)>;
    // Background layouts, for a scene shown in a window: with a hand-off, a change of colour mode,
    // filter, section cut, tool colours, risk overlay or filament colour makes a job of laying the shown
    // layers out, hands it off and returns at once; every layer keeps its current layout (and is drawn
    // with it) until adoptLayouts() installs the job's result. A later change supersedes a pending job
    // (which then stops). A new hand-off gets a fresh job for a pending layout. Without one (the
    // default) the setters lay out at once, and a pending layout is laid out at once when it is removed.
    void setBackgroundLayouts(LayoutHandOff handOff);
    // With background layouts, the shown layers the view's quick picture draws are laid out at once
    // rather than by the job, so that its first picture after a change already has the new colours;
    // they cost what that picture draws, whatever the size of the print, and no job is made when they
    // are all the shown layers. None (the default): every shown layer is left to the job.
    void setQuickPicture(std::optional<QuickPictureLayers> quickPicture);
    bool backgroundLayoutsEnabled() const { return bool(layoutHandOff_); }
    // Installs the result of the pending job and returns true (draw again); false, changing nothing,
    // for the result of a superseded or dropped job. A layer laid out again or rebuilt since the job
    // was made keeps what it has.
    bool adoptLayouts(SceneLayoutJob::Result result);
    // The job of that generation failed: the scene stops waiting for it, and the layers it had to lay
    // out keep their layouts until the next change. True when it was the pending job.
    bool abandonLayouts(std::uint64_t generation);
    // True from handing a job off until its result is adopted or the job is dropped or abandoned.
    bool hasPendingLayouts() const { return pendingLayout_.has_value(); }

    void setStudio(const StudioStyle& style);
    // Ignored when unchanged or when a side is not above 0.
    void setPlateSize(glm::vec2 size);
    // Focuses a zone (an empty box clears the focus); with a level, a marker box surrounds it.
    void setFocus(std::optional<BoundingBox> bounds, std::optional<std::uint8_t> level);
    // How far the camera should stand from its target, in metres: the largest side's rule.
    float framingDistance() const;
    // The share of the view's half-width and half-height that a framed print may take.
    static constexpr float framedShare = 0.8f;
    // How far a camera looking at the target along −direction (world, y up, the view's up), with a
    // vertical field of view (radians) and a width ÷ height aspect, stands to frame the scene:
    // framingDistance(), or farther where that would cut the focus or the printed print, just far
    // enough that it takes at most framedShare of the view either way.
    float framingDistance(glm::vec3 direction, float verticalFieldOfView, float aspect) const;
    // What the camera frames without a focus, in print millimetres: the print's bounds with its
    // skirt, brim and prime tower, without the untyped lines a start script lays along the plate's
    // edge (every extrusion when nothing is typed); empty without a print.
    BoundingBox printedBounds() const;
    // The point to look at, in world space (metres).
    glm::vec3 cameraTargetPosition() const;
    // The print's bounds in world space, cut at a height in mm; none without a print or below it.
    std::optional<BoundingBox> worldBounds(std::optional<float> upToHeight = std::nullopt) const;
    // A world position back in print millimetres.
    glm::vec3 printPosition(const glm::vec3& world) const;

    const SegmentPalette& palette() const { return palette_; }
    const StudioStyle& studio() const { return studio_; }
    ColorMode colorMode() const { return colorMode_; }
    SegmentFilter filter() const { return filter_; }
    const std::vector<RenderColor>& toolColors() const { return toolColors_; }
    const SectionCut& sectionCut() const { return sectionCut_; }
    const RiskOverlay& riskOverlay() const { return riskOverlay_; }
    const std::optional<BoundingBox>& focusBounds() const { return focusBounds_; }
    glm::vec2 plateSize() const { return plateSize_; }
    const std::optional<glm::vec3>& plateAnchor() const { return plateAnchor_; }
    const BoundingBox& objectBounds() const { return objectBounds_; }
    // Feed rates seen so far in extruding moves, or 0 … 1 when none.
    FeedrateRange speedRange() const;
    std::int64_t currentLayerIndex() const { return currentLayerIndex_; }
    double currentFraction() const { return currentFraction_; }
    RenderQuality quality() const { return quality_; }
    float layerHeight() const { return layerHeight_; }
    float filamentArea() const { return filamentArea_; }
    std::int64_t totalSegments() const { return totalSegments_; }

    // How early each layer goes from a picture whose layers are finer than a pixel: a picture that leaves
    // out the levels below b draws, of every 2^b rows of the layer height, one layer as a band as tall as
    // the rows it stands for. One level per layer; alwaysDrawnLevel for a layer no picture leaves out.
    static constexpr std::uint8_t alwaysDrawnLevel = SparseLevels::alwaysDrawn;
    std::vector<std::uint8_t> sparseLevels() const { return sparseLevels(layerPitch()); }
    // The same on the rows of a pitch the caller has measured already.
    std::vector<std::uint8_t> sparseLevels(float pitch) const;
    // The distance between consecutive object layers that occurs most often, in mm, so that the level of
    // detail follows the layers the print has; the layer height until two layers exist.
    float layerPitch() const;

    // The draw list.
    const SceneTransform& rootTransform() const { return root_; }
    const SceneTransform& contentTransform() const { return content_; }
    const SceneTransform& cameraTargetTransform() const { return cameraTarget_; }
    // Print millimetres (content coordinates) to world metres.
    glm::mat4 contentToWorld() const;
    std::span<const SceneLayer> layers() const { return layers_; }
    std::span<const SceneMaterial> materials() const { return materials_; }
    const std::optional<StageSurface>& ground() const { return ground_; }
    const std::optional<StageSurface>& plate() const { return plate_; }
    const std::optional<StageSurface>& grid() const { return grid_; }
    const std::optional<StageSurface>& zoneMarker() const { return zoneMarker_; }
    std::span<const SceneLight> lights() const { return lights_; }
    const SceneVersions& versions() const { return versions_; }

private:
    std::uint64_t stamp() { return versions_.any = ++counter_; }
    void resetContent();
    void buildPlate();
    void applyPlateStyle();
    void applyBackdrop();
    void applyLighting();
    void positionPlate();
    void recenter();
    void updateZoneMarker(std::optional<std::uint8_t> level);
    void appendBuilt(const Layer& layer, std::optional<LayerMeshBuilder::Built> built);
    // The phases of appendLayers, in order.
    struct PendingLayer;
    static void chooseQualities(std::span<const Layer> layers, std::vector<PendingLayer>& pending, std::int64_t& total,
                                RenderQuality& quality);
    void buildMeshes(std::span<const Layer> layers, std::vector<PendingLayer>& pending) const;
    void chooseLayoutContexts(std::vector<PendingLayer>& pending, std::optional<FeedrateRange>& speeds,
                              BoundingBox& bounds) const;
    static void layOut(std::span<const Layer> layers, std::vector<PendingLayer>& pending);
    void adoptNodes(std::span<const Layer> layers, std::vector<PendingLayer>& pending);
    void bindLayers(const std::vector<Layer>& finished);
    LayerPartitioner::Context layoutContext() const;
    void layoutNode(SceneLayer& node, std::size_t position, const LayerPartitioner::Context& context);
    void applyLayout(SceneLayer& node, double fraction);
    void refreshLayers();
    void layOutAtOnce(std::span<const std::size_t> positions, const LayerPartitioner::Context& context);
    std::vector<std::size_t> layOutQuickPicture(const LayerPartitioner::Context& context);
    void refreshNode(std::size_t position);
    void invalidateLayouts();
    void startBackgroundLayouts();
    void dropPendingLayouts();
    int materialId(const SceneMaterial& material);
    int layerMaterial(const RenderColor& color);
    StageSurface makeSurface(SceneMesh mesh, int materialId);
    void touch(StageSurface& surface);

    std::uint64_t counter_ = 0;
    SceneVersions versions_;

    SceneTransform root_;
    SceneTransform content_;
    SceneTransform cameraTarget_;
    SegmentPalette palette_;
    StudioStyle studio_;
    std::vector<SceneLayer> layers_;
    std::optional<StageSurface> ground_;
    std::optional<StageSurface> plate_;
    std::optional<StageSurface> grid_;
    std::optional<StageSurface> zoneMarker_;
    std::vector<SceneLight> lights_;
    std::vector<SceneMaterial> materials_;
    std::unordered_map<SceneMaterial, int> materialIds_;

    RenderQuality quality_ = RenderQuality::prism;
    float layerHeight_ = 0.2f;
    float filamentArea_ = 2.4052818f;
    std::int64_t totalSegments_ = 0;
    ColorMode colorMode_ = ColorMode::filament;
    SegmentFilter filter_ = SegmentFilter::defaultFilter();
    std::vector<RenderColor> toolColors_;
    SectionCut sectionCut_;
    RiskOverlay riskOverlay_;
    std::optional<BoundingBox> focusBounds_;
    std::optional<FeedrateRange> observedSpeedRange_;
    std::int64_t currentLayerIndex_ = std::numeric_limits<std::int64_t>::max();
    double currentFraction_ = 1.0;
    bool visibilityStale_ = false; // layers were appended since the last full refresh
    glm::vec2 plateSize_{250.0f, 210.0f};
    std::optional<glm::vec3> plateAnchor_;
    BoundingBox objectBounds_;
    BoundingBox typedExtrusionBounds_;   // extrusions of a known kind, skirt and prime tower included
    BoundingBox untypedExtrusionBounds_; // extrusions of no known kind

    LayoutHandOff layoutHandOff_;
    std::optional<QuickPictureLayers> quickPicture_;
    std::uint64_t layoutGeneration_ = 0;         // of the last job handed off
    std::optional<std::uint64_t> pendingLayout_; // the generation whose result the scene waits for
    std::stop_source pendingStop_;               // requested when the pending job is dropped
};

} // namespace stratavue
