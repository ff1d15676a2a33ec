#pragma once

#include "GcodeRender/GL/FrameItems.h"
#include "GcodeRender/GL/GpuMeshStore.h"
#include "GcodeRender/GL/PreparedItem.h"
#include "GcodeRender/GL/RenderScene.h"
#include "GcodeRender/GL/WorldBox.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace stratavue {

// The shown items of settled meshes (MeshInput::settled) as the shadow map sees them: the boxes of
// those that cast and of those that receive a shadow, and which casters of a frame are theirs. They
// stay while the shown layer steps above them, so that the light's view fitted to them and the map
// they draw can stay too. Reused from frame to frame.
class SettledShadowCasters {
public:
    // Reads the items of `scene` that FrameItems::prepare reads, with the same transforms.
    void gather(const RenderScene& scene, const GpuMeshStore& meshes,
                const std::vector<FrameItems::Placement>& placements);

    const WorldBox& casterBounds() const { return casterBounds_; }
    const WorldBox& receiverBounds() const { return receiverBounds_; }
    // Whether `caster`, one of FrameItems::shadowCasters(), draws a settled mesh.
    bool holds(const PreparedItem& caster) const;

private:
    using RangeStart = std::pair<std::uint32_t, std::uintptr_t>; // arena, byte offset of the first index

    WorldBox casterBounds_;
    WorldBox receiverBounds_;
    std::vector<RangeStart> casters_; // sorted
};

} // namespace stratavue
