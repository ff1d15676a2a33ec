#include "GcodeRender/GL/FrameItems.h"

#include "GcodeRender/GL/Fingerprint.h"
#include "GcodeRender/GL/FrameLevelOfDetail.h"

#include <glm/gtc/matrix_inverse.hpp>

#include <algorithm>

namespace stratavue {

namespace {

using LevelIndices = FrameLevelOfDetail::LevelIndices;
constexpr int budgetLevels = FrameLevelOfDetail::budgetLevels;

} // namespace

void FrameItems::place(const RenderScene& scene, const glm::mat4& viewProjection)
{
    placements_.clear();
    for (const glm::mat4& model : scene.transforms) {
        Placement placement;
        placement.model = model;
        placement.normalMatrix = glm::inverseTranspose(glm::mat3(model));
        placement.frustum = ViewFrustum::of(viewProjection * model);
        placement.mirrored = glm::determinant(glm::mat3(model)) < 0.0f;
        // Layers stack along the mesh's z axis.
        const float zScale = glm::length(glm::vec3(model[2]));
        placement.layerPitch = zScale > 0.0f ? scene.layerPitch / zScale : 0.0f;
        placements_.push_back(placement);
    }
    if (placements_.empty()) {
        Placement identity;
        identity.frustum = ViewFrustum::of(viewProjection);
        placements_.push_back(identity);
    }
}

// Leaves out more of the sparse levels, one at a time, until an interactive frame draws at most its
// budget of triangles (at most 1 layer in 128 left, and every mesh that is always drawn). Returns the
// level below which meshes are now left out.
int FrameItems::keepWithinTriangleBudget(int sparseBelow, RenderStats& stats)
{
    LevelIndices indices{};
    for (const auto* list : {&settledOpaque_, &litOpaque_, &unlitOpaque_, &transparent_}) {
        for (const PreparedItem& item : *list) {
            indices[std::min<std::size_t>(item.sparseLevel, budgetLevels)] += static_cast<std::size_t>(item.count);
        }
    }
    const int below = FrameLevelOfDetail::withinTriangleBudget(indices, sparseBelow);
    if (below == sparseBelow) {
        return below;
    }
    for (auto* list : {&settledOpaque_, &litOpaque_, &unlitOpaque_, &transparent_}) {
        const auto removed = std::remove_if(list->begin(), list->end(),
                                            [below](const PreparedItem& item) { return item.sparseLevel < below; });
        const auto count = static_cast<std::size_t>(list->end() - removed);
        stats.sparseItems += count;
        stats.drawnItems -= count;
        list->erase(removed, list->end());
    }
    return below;
}

FrameItems::Prepared FrameItems::prepare(const RenderScene& scene, const GpuMeshStore& meshes, const glm::vec3& eye,
                                         int sparseBelow, bool interactive, RenderStats& stats)
{
    settledOpaque_.clear();
    litOpaque_.clear();
    unlitOpaque_.clear();
    transparent_.clear();
    shadowCasters_.clear();
    casterBounds_ = {};
    receiverBounds_ = {};
    Fingerprint casters;
    forEachDrawable(scene, meshes, [&](const DrawItem& item, const GpuMeshStore::Entry& mesh, std::size_t count) {
        const auto transform = static_cast<std::uint32_t>(mesh.transform < placements_.size() ? mesh.transform : 0);
        const Placement& placement = placements_[transform];
        const RenderMaterial& material = scene.materials[item.material];
        const bool castsShadow = material.lit && !material.transparent && mesh.castsShadow;
        // The light's view and what the shadow map stands for follow every layer shown, left out of
        // this frame or not: so a moving frame and one at rest of the same layers share their map.
        if (material.lit && !material.transparent) {
            const WorldBox world = WorldBox::transformed(mesh.bounds, placement.model);
            receiverBounds_.expand(world);
            if (castsShadow) {
                casterBounds_.expand(world);
                casters.add(item.meshId);
                casters.add(item.indexOffset);
                casters.add(count);
                casters.add(transform);
            }
        }
        if (mesh.sparseLevel < sparseBelow) {
            ++stats.sparseItems;
            return;
        }
        PreparedItem prepared{transform,
                              item.material,
                              static_cast<std::uint32_t>(mesh.arena),
                              static_cast<std::int32_t>(count),
                              (mesh.firstIndex + item.indexOffset) * sizeof(std::uint32_t),
                              static_cast<std::int32_t>(mesh.firstVertex),
                              0.0f,
                              mesh.sparseLevel};
        if (castsShadow) {
            shadowCasters_.push_back(prepared);
        }
        if (placement.frustum.excludes(mesh.bounds)) {
            ++stats.culledItems;
            return;
        }
        ++stats.drawnItems;
        const glm::vec3 centre = mesh.bounds.isEmpty()
                                     ? glm::vec3(placement.model[3])
                                     : glm::vec3(placement.model * glm::vec4(mesh.bounds.center(), 1.0f));
        prepared.depth = glm::distance(centre, eye);
        if (material.transparent) {
            transparent_.push_back(prepared);
        } else if (material.lit) {
            (mesh.settled ? settledOpaque_ : litOpaque_).push_back(prepared);
        } else {
            unlitOpaque_.push_back(prepared);
        }
    });
    const Prepared result{casters.value(), interactive ? keepWithinTriangleBudget(sparseBelow, stats) : sparseBelow};
    // Opaque items by state, and nearest first within a state: the depth test then rejects what lies
    // behind before it is shaded (the stack of layers is drawn top down when seen from above).
    const auto byState = [](const PreparedItem& a, const PreparedItem& b) {
        if (a.transform != b.transform) {
            return a.transform < b.transform;
        }
        if (a.material != b.material) {
            return a.material < b.material;
        }
        return a.arena != b.arena ? a.arena < b.arena : a.depth < b.depth;
    };
    std::sort(settledOpaque_.begin(), settledOpaque_.end(), byState);
    std::sort(litOpaque_.begin(), litOpaque_.end(), byState);
    std::sort(unlitOpaque_.begin(), unlitOpaque_.end(), byState);
    std::sort(shadowCasters_.begin(), shadowCasters_.end(), [](const PreparedItem& a, const PreparedItem& b) {
        return a.transform != b.transform ? a.transform < b.transform : a.arena < b.arena;
    });
    std::stable_sort(transparent_.begin(), transparent_.end(),
                     [](const PreparedItem& a, const PreparedItem& b) { return a.depth > b.depth; });
    return result;
}

} // namespace stratavue
