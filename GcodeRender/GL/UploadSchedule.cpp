#include "GcodeRender/GL/UploadSchedule.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>

namespace stratavue {

UploadSchedule::Turn UploadSchedule::plan(const RenderScene& scene, std::chrono::milliseconds budget)
{
    const bool sameList = scene.meshesRevision != 0 && scene.meshesRevision == revision_ &&
                          scene.meshes.data() == source_ && scene.meshes.size() == size_;
    if (!sameList) {
        orderByLevel(scene.meshes);
        revision_ = scene.meshesRevision;
        source_ = scene.meshes.data();
        size_ = scene.meshes.size();
        ++key_;
    }
    // Half the budget at the measured speed, as a slice's batches: a dearer turn overruns it by little.
    const double seconds = std::chrono::duration<double>(budget).count() * 0.5;
    const double bytes = std::max(bytesPerSecond_ * seconds, 1.0);
    const std::size_t allowance =
        bytes < 1e18 ? static_cast<std::size_t>(bytes) : std::numeric_limits<std::size_t>::max();
    return {order_, key_, allowance};
}

// The meshes from the highest level down, each level in the scene's order: counted into place, as a
// stack of a hundred thousand layers has as many meshes.
void UploadSchedule::orderByLevel(std::span<const MeshInput> meshes)
{
    constexpr std::size_t levels = std::numeric_limits<decltype(MeshInput::sparseLevel)>::max() + 1;
    std::array<std::size_t, levels + 1> firsts{};
    for (const MeshInput& mesh : meshes) {
        ++firsts[levels - mesh.sparseLevel];
    }
    std::partial_sum(firsts.begin(), firsts.end(), firsts.begin());
    order_.resize(meshes.size());
    for (const MeshInput& mesh : meshes) {
        order_[firsts[levels - 1 - mesh.sparseLevel]++] = &mesh;
    }
}

void UploadSchedule::finished(const RenderScene& scene, bool complete, std::size_t bytes, double seconds)
{
    if (complete || scene.meshesRevision == 0) {
        order_.clear(); // points into a scene that may go
        revision_ = 0;
    }
    if (bytes > 0 && seconds > 1e-3) {
        // Slower at once, faster by at most double a turn: the cost of a byte uploaded varies far less
        // than that of an index drawn, and the first guess is low.
        bytesPerSecond_ = std::clamp(std::min(static_cast<double>(bytes) / seconds, bytesPerSecond_ * 2.0), 1e6, 1e11);
    }
}

} // namespace stratavue
