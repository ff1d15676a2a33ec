#include "GcodeRender/GL/SceneDrawList.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace stratavue {

namespace {

// Stamps stay far below 2^48; the bits above count the scenes a list has read.
constexpr int serialShift = 48;

struct SurfaceSlot {
    const std::optional<StageSurface>& surface;
    std::uint64_t meshId;
    SceneDrawList::Transform transform;
};

std::array<SurfaceSlot, 4> surfaces(const PrintJobScene& scene)
{
    return {{{scene.ground(), SceneDrawList::groundMeshId, SceneDrawList::groundTransform},
             {scene.plate(), SceneDrawList::plateMeshId, SceneDrawList::plateTransform},
             {scene.grid(), SceneDrawList::gridMeshId, SceneDrawList::gridTransform},
             {scene.zoneMarker(), SceneDrawList::zoneMarkerMeshId, SceneDrawList::zoneMarkerTransform}}};
}

// A layer that has something to upload.
bool hasMesh(const SceneLayer& layer) { return layer.indexCount() > 0; }

// Has a layer's current indices written where they are drawn from, from its shared segments and the
// filter and cut its layout was made with alone: the writer holds no reference into the scene.
void readIndices(const SceneLayer& layer, MeshInput& input)
{
    input.writtenIndexCount = layer.indexCount();
    input.writeIndices = [segments = layer.layer.segments, quality = layer.built->quality, filter = layer.layoutFilter,
                          cut = layer.layoutCut](std::span<std::uint32_t> out) {
        LayerPartitioner::writeIndices(segments, quality, filter, cut, out);
    };
}

// A step of the shown layer changes the layers at the top of those shown, the one under the shown layer
// included (its level of detail follows the shown one). The layers under a boundary at least that far
// under the shown one, on a grid of settledRun layers, are settled (MeshInput::settled): the boundary
// moves once in settledRun steps, so that a renderer keeps their picture while the shown layer steps.
constexpr std::int64_t settledRun = 32;
constexpr std::int64_t changedUnderShown = 2; // the shown layer and the one under it

// The layers below this index are settled while `shown` is the layer shown.
std::size_t settledBelow(std::int64_t shown)
{
    return static_cast<std::size_t>(std::max<std::int64_t>(shown - changedUnderShown, 0) / settledRun * settledRun);
}

// The scene's sparse levels are those a frame reads (MeshInput::sparseLevel).
static_assert(PrintJobScene::alwaysDrawnLevel == MeshInput::alwaysDrawn, "layers always drawn never go");

RenderMaterial renderMaterial(const SceneMaterial& material)
{
    RenderMaterial result;
    result.baseColor = {material.baseColor.red, material.baseColor.green, material.baseColor.blue};
    result.roughness = material.roughness;
    result.lit = material.lit;
    result.transparent = material.transparent;
    result.opacity = material.opacity;
    result.twoSided = material.twoSided;
    return result;
}

} // namespace

std::uint64_t SceneDrawList::revision(std::uint64_t stamp) const { return (sceneSerial_ << serialShift) | stamp; }

const RenderScene& SceneDrawList::update(const std::shared_ptr<const PrintJobScene>& scene)
{
    changes_ = {};
    // The weak pointer keeps the old scene's control block alive, so a new scene never compares equal to it.
    const bool sameScene = !source_.owner_before(scene) && !scene.owner_before(source_);
    if (!sameScene) {
        source_ = scene;
        seen_.reset();
        ++sceneSerial_;
    }
    if (scene == nullptr) {
        if (!sameScene) {
            const std::uint64_t revision = frame_.meshesRevision + 1;
            frame_ = RenderScene{};
            frame_.meshesRevision = revision;
            changes_ = {true, true, true, true, true};
        }
        return frame_;
    }
    const PrintJobScene& source = *scene;
    // Cheap values that may move without a stamp of their own.
    const RenderColor& backdrop = source.studio().backdrop;
    frame_.backdrop = {backdrop.red, backdrop.green, backdrop.blue, 1.0f};
    frame_.cameraTarget = source.cameraTargetPosition();
    frame_.framingDistance = source.framingDistance();

    const SceneVersions& versions = source.versions();
    if (seen_ && *seen_ == versions) {
        return frame_;
    }
    const auto moved = [&](std::uint64_t SceneVersions::*area) { return !seen_ || versions.*area != (*seen_).*area; };
    if (moved(&SceneVersions::transforms) || moved(&SceneVersions::stage)) {
        readTransforms(source);
    }
    if (moved(&SceneVersions::lights)) {
        readLights(source);
    }
    if (moved(&SceneVersions::materials)) {
        readMaterials(source);
    }
    if (moved(&SceneVersions::layers) || moved(&SceneVersions::stage)) {
        readMeshes(source);
        readItems(source);
        ++frame_.meshesRevision;
    } else if (moved(&SceneVersions::layerDraws)) {
        // Another layer shown or another fraction: parts change; a new layout also rewrites indices.
        changes_.meshes = refreshLayerRevisions(source);
        readItems(source);
        ++frame_.meshesRevision; // the layers' levels follow the layer shown
    }
    seen_ = versions;
    return frame_;
}

void SceneDrawList::readTransforms(const PrintJobScene& scene)
{
    const glm::mat4 content = scene.contentToWorld();
    frame_.transforms.assign(5, content);
    for (const SurfaceSlot& slot : surfaces(scene)) {
        if (slot.surface) {
            frame_.transforms[slot.transform] = content * slot.surface->transform.matrix();
        }
    }
    changes_.transforms = true;
}

void SceneDrawList::readLights(const PrintJobScene& scene)
{
    const glm::quat rotation = scene.rootTransform().rotation;
    frame_.lights.clear();
    for (const SceneLight& light : scene.lights()) {
        frame_.lights.push_back({rotation * light.directionToLight, light.intensity, light.castsShadow,
                                 light.shadowMaximumDistance, light.shadowDepthBias});
    }
    changes_.lights = true;
}

void SceneDrawList::readMaterials(const PrintJobScene& scene)
{
    frame_.materials.clear();
    for (const SceneMaterial& material : scene.materials()) {
        frame_.materials.push_back(renderMaterial(material));
    }
    changes_.materials = true;
}

void SceneDrawList::readMeshes(const PrintJobScene& scene)
{
    frame_.meshes.clear();
    const std::span<const SceneLayer> layers = scene.layers();
    layerPitch_ = scene.layerPitch();
    frame_.layerPitch = layerPitch_ * scene.rootTransform().scale.z;
    const std::vector<std::uint8_t> levels = scene.sparseLevels(layerPitch_);
    const std::size_t settled = settledBelow(scene.currentLayerIndex());
    // Grown once: a print of a hundred thousand layers has as many meshes.
    frame_.meshes.reserve(layers.size() + surfaces(scene).size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const SceneLayer& layer = layers[i];
        if (!hasMesh(layer)) {
            continue;
        }
        MeshInput input;
        input.id = layerMeshId(i);
        input.vertexRevision = revision(layer.meshVersion);
        input.indexRevision = revision(layer.indexVersion);
        // The scene keeps no vertices: they are written straight into the renderer's buffer, from the
        // layer's shared segments and the builder's settings alone, so that a worker may write them
        // while the scene changes.
        input.writtenVertexCount = layer.vertexCount();
        LayerMeshBuilder writer = layer.builder;
        writer.quality = layer.built->quality;
        input.writeVertices = [segments = layer.layer.segments, writer](std::span<std::byte> out) {
            static_assert(sizeof(MeshVertex) == sizeof(RenderVertex));
            writer.writeDrawableVertices(
                segments, std::span(reinterpret_cast<MeshVertex*>(out.data()), out.size() / sizeof(MeshVertex)));
        };
        input.writerIsSelfContained = true;
        readIndices(layer, input);
        input.bounds = layer.built->bounds;
        input.transform = contentTransform;
        input.castsShadow = true;
        input.sparseLevel = levels[i];
        input.settled = i < settled;
        frame_.meshes.push_back(input);
    }
    for (const SurfaceSlot& slot : surfaces(scene)) {
        if (!slot.surface || slot.surface->mesh.indices.empty()) {
            continue;
        }
        const StageSurface& surface = *slot.surface;
        MeshInput input;
        input.id = slot.meshId;
        input.vertexRevision = revision(surface.meshVersion);
        input.indexRevision = revision(surface.meshVersion);
        input.vertices = std::as_bytes(std::span(surface.mesh.vertices));
        input.indices = surface.mesh.indices;
        input.bounds = surface.bounds;
        input.transform = slot.transform;
        input.castsShadow = false; // the stage lies under the print and shades nothing of it
        input.settled = true;      // it stays while the layers shown step
        frame_.meshes.push_back(input);
    }
    changes_.meshes = true;
}

bool SceneDrawList::refreshLayerRevisions(const PrintJobScene& scene)
{
    // The mesh list starts with the layers that have a mesh, in order, as readMeshes made it.
    bool changed = false;
    std::size_t position = 0;
    const std::span<const SceneLayer> layers = scene.layers();
    const std::vector<std::uint8_t> levels = scene.sparseLevels(layerPitch_);
    const std::size_t settled = settledBelow(scene.currentLayerIndex());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const SceneLayer& layer = layers[i];
        if (!hasMesh(layer)) {
            continue;
        }
        MeshInput& input = frame_.meshes[position++];
        input.sparseLevel = levels[i];
        input.settled = i < settled;
        const std::uint64_t indexRevision = revision(layer.indexVersion);
        if (input.indexRevision != indexRevision) {
            input.indexRevision = indexRevision;
            // A new layout keeps other segments: its indices come from its own filter and cut.
            readIndices(layer, input);
            changed = true;
        }
    }
    return changed;
}

void SceneDrawList::readItems(const PrintJobScene& scene)
{
    frame_.items.clear();
    const std::span<const SceneLayer> layers = scene.layers();
    frame_.items.reserve(layers.size() + surfaces(scene).size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const SceneLayer& layer = layers[i];
        if (!layer.enabled || !hasMesh(layer)) {
            continue;
        }
        const std::uint64_t id = layerMeshId(i);
        const std::size_t parts = std::min(layer.parts.size(), layer.materialIds.size());
        for (std::size_t n = 0; n < parts; ++n) {
            const MeshPart& part = layer.parts[n];
            if (part.indexCount <= 0) {
                continue;
            }
            frame_.items.push_back({id, static_cast<std::uint32_t>(part.indexOffset),
                                    static_cast<std::uint32_t>(part.indexCount),
                                    static_cast<std::uint32_t>(layer.materialIds[n])});
        }
    }
    for (const SurfaceSlot& slot : surfaces(scene)) {
        if (!slot.surface || !slot.surface->enabled || slot.surface->mesh.indices.empty()) {
            continue;
        }
        frame_.items.push_back({slot.meshId, 0, static_cast<std::uint32_t>(slot.surface->mesh.indices.size()),
                                static_cast<std::uint32_t>(slot.surface->materialId)});
    }
    changes_.items = true;
}

} // namespace stratavue
