#pragma once

#include "GcodeRender/GL/GpuMeshStore.h"
#include "GcodeRender/GL/PreparedItem.h"
#include "GcodeRender/GL/RenderScene.h"
#include "GcodeRender/GL/RenderStats.h"
#include "GcodeRender/GL/ViewFrustum.h"
#include "GcodeRender/GL/WorldBox.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace stratavue {

// What one frame draws, from a scene and the meshes resident: each transform placed with its view
// frustum, and each item of a resident mesh sorted into its pass (lit, unlit, transparent, and the
// shadow's casters), less the items outside the view and those of the sparse levels left out. The
// lists are reused from frame to frame, so that a warmed-up frame allocates nothing.
class FrameItems {
public:
    // One of the scene's transforms, ready for drawing and culling.
    struct Placement {
        glm::mat4 model{1.0f};
        glm::mat3 normalMatrix{1.0f};
        ViewFrustum frustum; // the view frustum in mesh coordinates
        bool mirrored = false;
        float layerPitch = 0.0f; // the scene's layer pitch in mesh units
    };
    struct Prepared {
        std::uint64_t casters = 0; // every layer shown that casts a shadow, at any level
        int below = 0;             // the sparse level below which the frame leaves meshes out
    };

    // Places the scene's transforms (one identity when it has none) for `viewProjection`.
    void place(const RenderScene& scene, const glm::mat4& viewProjection);
    // Sorts the items of the resident meshes into the passes, leaving out the meshes below
    // `sparseBelow` and, for an interactive frame, further levels until it keeps within its triangle
    // budget; opaque items by state and nearest first, transparent ones farthest first. Counts the
    // items drawn, culled and left out in `stats`. After place().
    Prepared prepare(const RenderScene& scene, const GpuMeshStore& meshes, const glm::vec3& eye, int sparseBelow,
                     bool interactive, RenderStats& stats);

    // Calls `visit(item, mesh, count)` for each item of `scene` a frame can draw: of a resident mesh
    // whose vertices are written, with a known material and `count` (> 0) of its indices in the mesh.
    template <class Visit>
    static void forEachDrawable(const RenderScene& scene, const GpuMeshStore& meshes, Visit&& visit)
    {
        // Items of one mesh usually follow each other: look each mesh up once per run.
        std::uint64_t lastId = 0;
        const GpuMeshStore::Entry* mesh = nullptr;
        for (const DrawItem& item : scene.items) {
            if (mesh == nullptr || item.meshId != lastId) {
                lastId = item.meshId;
                mesh = meshes.find(item.meshId);
            }
            if (mesh == nullptr || mesh->vertexPending || item.material >= scene.materials.size() ||
                item.indexOffset >= mesh->indexCount) {
                continue;
            }
            const std::size_t count = std::min<std::size_t>(item.indexCount, mesh->indexCount - item.indexOffset);
            if (count > 0) {
                visit(item, *mesh, count);
            }
        }
    }

    const std::vector<Placement>& placements() const { return placements_; }
    // The lit opaque items of settled meshes (MeshInput::settled), drawn before the other lit ones.
    std::span<const PreparedItem> settledOpaque() const { return settledOpaque_; }
    std::span<const PreparedItem> litOpaque() const { return litOpaque_; }
    std::span<const PreparedItem> unlitOpaque() const { return unlitOpaque_; }
    std::span<const PreparedItem> transparent() const { return transparent_; }
    // Every lit opaque item of a mesh that casts a shadow, in view or not, by transform and arena.
    std::span<const PreparedItem> shadowCasters() const { return shadowCasters_; }
    // The world boxes of every layer shown that casts, and that receives, a shadow, at any level.
    const WorldBox& casterBounds() const { return casterBounds_; }
    const WorldBox& receiverBounds() const { return receiverBounds_; }

private:
    int keepWithinTriangleBudget(int sparseBelow, RenderStats& stats);

    std::vector<Placement> placements_;
    std::vector<PreparedItem> settledOpaque_;
    std::vector<PreparedItem> litOpaque_;
    std::vector<PreparedItem> unlitOpaque_;
    std::vector<PreparedItem> transparent_;
    std::vector<PreparedItem> shadowCasters_;
    WorldBox casterBounds_;
    WorldBox receiverBounds_;
};

} // namespace stratavue
