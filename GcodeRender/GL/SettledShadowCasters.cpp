/*
 * Collects the world boxes and the index range starts of a scene's settled, lit, opaque items,
 * then tells by range start whether a prepared caster is among them. The answers describe the
 * scene last gathered, so gather has to run before holds in a frame that changes it.
 */
#include "GcodeRender/GL/SettledShadowCasters.h"

#include <algorithm>

namespace stratavue {

void SettledShadowCasters::gather(const RenderScene& scene, const GpuMeshStore& meshes,
                                  const std::vector<FrameItems::Placement>& placements)
{
    casterBounds_ = {};
    receiverBounds_ = {};
    casters_.clear();
    FrameItems::forEachDrawable(scene, meshes, [&](const DrawItem& item, const GpuMeshStore::Entry& mesh, std::size_t) {
        // The items a frame draws, lit and opaque, of settled meshes.
        const RenderMaterial& material = scene.materials[item.material];
        if (!mesh.settled || !material.lit || material.transparent) {
            return;
        }
        // An index past the end falls back to placement 0, so the list may not be empty.
        const std::size_t transform = mesh.transform < placements.size() ? mesh.transform : 0;
        const WorldBox world = WorldBox::transformed(mesh.bounds, placements[transform].model);
        receiverBounds_.expand(world);
        if (mesh.castsShadow) {
            casterBounds_.expand(world);
            casters_.emplace_back(static_cast<std::uint32_t>(mesh.arena),
                                  (mesh.firstIndex + item.indexOffset) * sizeof(std::uint32_t));
        }
    });
    // The binary search in holds relies on this order.
    std::sort(casters_.begin(), casters_.end());
}

bool SettledShadowCasters::holds(const PreparedItem& caster) const
{
    return std::binary_search(casters_.begin(), casters_.end(), RangeStart{caster.arena, caster.byteOffset});
}

} // namespace stratavue
