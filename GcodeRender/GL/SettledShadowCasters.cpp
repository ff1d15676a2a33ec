#include "GcodeRender/GL/SettledShadowCasters.h"

#include <algorithm>

namespace stratavue {

void SettledShadowCasters::gather(const RenderScene& scene, const GpuMeshStore& meshes,
                                  const std::vector<FrameItems::Placement>& placements)
{
    casterBounds_ = {};
    receiverBounds_ = {};
    casters_.clear();
    // Items of one mesh usually follow each other: look each mesh up once per run.
    std::uint64_t lastId = 0;
    const GpuMeshStore::Entry* mesh = nullptr;
    for (const DrawItem& item : scene.items) {
        if (mesh == nullptr || item.meshId != lastId) {
            lastId = item.meshId;
            mesh = meshes.find(item.meshId);
        }
        // The items a frame draws (FrameItems::prepare), lit and opaque, of settled meshes.
        if (mesh == nullptr || !mesh->settled || mesh->vertexPending || item.material >= scene.materials.size() ||
            item.indexOffset >= mesh->indexCount || item.indexCount == 0) {
            continue;
        }
        const RenderMaterial& material = scene.materials[item.material];
        if (!material.lit || material.transparent) {
            continue;
        }
        const std::size_t transform = mesh->transform < placements.size() ? mesh->transform : 0;
        const WorldBox world = WorldBox::transformed(mesh->bounds, placements[transform].model);
        receiverBounds_.expand(world);
        if (mesh->castsShadow) {
            casterBounds_.expand(world);
            casters_.emplace_back(static_cast<std::uint32_t>(mesh->arena),
                                  (mesh->firstIndex + item.indexOffset) * sizeof(std::uint32_t));
        }
    }
    std::sort(casters_.begin(), casters_.end());
}

bool SettledShadowCasters::holds(const PreparedItem& caster) const
{
    return std::binary_search(casters_.begin(), casters_.end(), RangeStart{caster.arena, caster.byteOffset});
}

} // namespace stratavue
