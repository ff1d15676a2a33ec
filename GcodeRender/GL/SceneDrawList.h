#pragma once

#include "GcodeRender/GL/RenderScene.h"
#include "GcodeRender/PrintJobScene.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace stratavue {

// The renderer's frame input for a PrintJobScene, kept up to date by the scene's change counters:
// an unchanged scene changes nothing, and showing other layers or another fraction changes only the
// draw items, so that drawing it uploads nothing. Every layer with a mesh stays listed, shown or not.
// GUI thread, like the scene.
class SceneDrawList {
public:
    // Mesh identities in RenderScene::meshes.
    static constexpr std::uint64_t groundMeshId = 1;
    static constexpr std::uint64_t plateMeshId = 2;
    static constexpr std::uint64_t gridMeshId = 3;
    static constexpr std::uint64_t zoneMarkerMeshId = 4;
    static constexpr std::uint64_t firstLayerMeshId = 16;
    static constexpr std::uint64_t layerMeshId(std::size_t layerIndex) { return firstLayerMeshId + layerIndex; }

    // Positions in RenderScene::transforms: the content (layers), then one per stage surface.
    enum Transform : std::uint32_t {
        contentTransform,
        groundTransform,
        plateTransform,
        gridTransform,
        zoneMarkerTransform
    };

    // Which parts of the frame input the last update() rewrote.
    struct Changes {
        bool transforms = false;
        bool lights = false;
        bool materials = false;
        bool meshes = false; // the mesh list, or a mesh's revisions
        bool items = false;

        bool operator==(const Changes&) const = default;
    };

    // Brings the frame input in line with `scene` (none: an empty frame with the default backdrop) and
    // returns it. A scene other than the last one is read whole, its meshes with revisions no earlier
    // scene of this list had. The input points into the scene: update again after any change of the
    // scene, and before the scene is drawn.
    const RenderScene& update(const std::shared_ptr<const PrintJobScene>& scene);
    const RenderScene& renderScene() const { return frame_; }
    const Changes& lastChanges() const { return changes_; }

private:
    void readTransforms(const PrintJobScene& scene);
    void readLights(const PrintJobScene& scene);
    void readMaterials(const PrintJobScene& scene);
    void readMeshes(const PrintJobScene& scene);
    bool refreshLayerRevisions(const PrintJobScene& scene);
    void readItems(const PrintJobScene& scene);
    std::uint64_t revision(std::uint64_t stamp) const;

    RenderScene frame_;
    std::weak_ptr<const PrintJobScene> source_;
    std::optional<SceneVersions> seen_; // the versions the input was made from; none: read all
    std::uint64_t sceneSerial_ = 0;     // counts the scenes this list has read
    float layerPitch_ = 0.0f;           // of the layers last read, in mm: the same until they change
    Changes changes_;
};

} // namespace stratavue
