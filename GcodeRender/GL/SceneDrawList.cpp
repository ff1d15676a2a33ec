#include "GcodeRender/GL/SceneDrawList.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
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
bool hasMesh(const SceneLayer& layer) { return layer.built && !layer.built->mesh.indices.empty(); }

// No frame leaves out a level this high.
constexpr std::uint8_t keptLevel = 16;

// A layer whose next layer of its kind lays less than this share of its infill holds top surfaces.
constexpr float topSurfaceInfillShare = 0.5f;

// The row of a layer on a grid of the layer pitch, counted from the plate.
std::uint64_t pitchRow(const SceneLayer& layer, std::size_t index, float pitch)
{
    if (!(pitch > 0.0f)) {
        return index;
    }
    const double row = std::round(layer.layer.z / static_cast<double>(pitch));
    return row > 0.0 && std::isfinite(row) ? static_cast<std::uint64_t>(row) : 0;
}

// The distance between consecutive object layers that occurs most often, so that the level of detail
// follows the layers the print has. The header's layer height stands in until two layers exist: a
// slicer may write it only at the end of the file, after the scene began with a default of its own.
float measuredPitch(std::span<const SceneLayer> layers, float nominal)
{
    std::vector<std::int64_t> steps; // micrometres
    std::optional<double> below;
    for (const SceneLayer& layer : layers) {
        if (!hasMesh(layer) || layer.built->supportOnly) {
            continue;
        }
        if (below) {
            const double step = std::round((static_cast<double>(layer.layer.z) - *below) * 1000.0);
            if (step > 0.0 && std::isfinite(step)) {
                steps.push_back(static_cast<std::int64_t>(step));
            }
        }
        below = layer.layer.z;
    }
    if (steps.empty()) {
        return nominal;
    }
    std::sort(steps.begin(), steps.end());
    std::int64_t mostOften = steps.front();
    std::size_t longestRun = 0;
    for (std::size_t i = 0; i < steps.size();) {
        std::size_t j = i;
        while (j < steps.size() && steps[j] == steps[i]) {
            ++j;
        }
        if (j - i > longestRun) {
            longestRun = j - i;
            mostOften = steps[i];
        }
        i = j;
    }
    return static_cast<float>(static_cast<double>(mostOften) / 1000.0);
}

// How early each layer goes from a frame whose layers are finer than a pixel. A frame leaving out levels
// below b keeps, in every band of 2^b rows of the layer pitch, the highest layer of each kind (the object,
// or supports alone, which a slicer may print every few object layers), and draws it as a band reaching
// down over the band's rows: so a layer goes below the level of the highest grid bit in which its row
// differs from that of the next layer of its kind. The last layer of a kind, and one that holds top
// surfaces (its next layer lays far less infill), stay: the band under them would show what lies below.
// Layer 0 and the shown top layer (the one being printed) are always drawn as they are.
std::vector<std::uint8_t> sparseLevels(std::span<const SceneLayer> layers, float pitch, std::int64_t top)
{
    std::vector<std::uint8_t> levels(layers.size(), MeshInput::alwaysDrawn);
    std::array<std::optional<std::size_t>, 2> next; // the layer above of each kind: object, supports alone
    for (std::size_t i = layers.size(); i-- > 0;) {
        if (!hasMesh(layers[i])) {
            continue;
        }
        const LayerMeshBuilder::Built& built = *layers[i].built;
        std::optional<std::size_t>& above = next[built.supportOnly ? 1 : 0];
        std::uint8_t level = keptLevel;
        // The layer under the shown top one stays: the top layer is drawn as it is, so no band would
        // otherwise cover the layers between it and the highest kept layer.
        const bool underTop = static_cast<std::int64_t>(i) + 1 == top;
        if (above && !underTop &&
            !(built.infillExtrusion * topSurfaceInfillShare > layers[*above].built->infillExtrusion)) {
            const std::uint64_t rows = pitchRow(layers[i], i, pitch) ^ pitchRow(layers[*above], *above, pitch);
            level = static_cast<std::uint8_t>(
                std::min<int>(std::max(static_cast<int>(std::bit_width(rows)) - 1, 0), keptLevel));
        }
        levels[i] = i == 0 || static_cast<std::int64_t>(i) == top ? MeshInput::alwaysDrawn : level;
        above = i;
    }
    return levels;
}

// The layer drawn on top: the current one, or the last when every layer shows.
std::int64_t topLayer(const PrintJobScene& scene)
{
    return std::min<std::int64_t>(scene.currentLayerIndex(), static_cast<std::int64_t>(scene.layerCount()) - 1);
}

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
            frame_ = RenderScene{};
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
    } else if (moved(&SceneVersions::layerDraws)) {
        // Another layer shown or another fraction: parts change; a new layout also rewrites indices.
        changes_.meshes = refreshLayerRevisions(source);
        readItems(source);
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
    const float pitch = measuredPitch(layers, scene.layerHeight());
    frame_.layerPitch = pitch * scene.rootTransform().scale.z;
    const std::vector<std::uint8_t> levels = sparseLevels(layers, pitch, topLayer(scene));
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const SceneLayer& layer = layers[i];
        if (!hasMesh(layer)) {
            continue;
        }
        const SceneMesh& mesh = layer.built->mesh;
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
        input.indices = mesh.indices;
        input.bounds = layer.built->bounds;
        input.transform = contentTransform;
        input.castsShadow = true;
        input.sparseLevel = levels[i];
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
    const std::vector<std::uint8_t> levels =
        sparseLevels(layers, measuredPitch(layers, scene.layerHeight()), topLayer(scene));
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const SceneLayer& layer = layers[i];
        if (!hasMesh(layer)) {
            continue;
        }
        MeshInput& input = frame_.meshes[position++];
        input.sparseLevel = levels[i];
        const std::uint64_t indexRevision = revision(layer.indexVersion);
        if (input.indexRevision != indexRevision) {
            input.indexRevision = indexRevision;
            // A layout made in the background arrives in an index buffer of its own.
            input.indices = layer.built->mesh.indices;
            changed = true;
        }
    }
    return changed;
}

void SceneDrawList::readItems(const PrintJobScene& scene)
{
    frame_.items.clear();
    const std::span<const SceneLayer> layers = scene.layers();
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
