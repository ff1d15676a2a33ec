#pragma once

#include "GcodeRender/GL/RenderScene.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace stratavue {

// The order and the pace of a scene's uploads spread over turns of the thread that draws: the meshes
// always drawn first, then the sparse levels from the sparsest (a frame drawn while the view moves
// needs only the first few, and a stack's layers arrive evenly from bottom to top), and about as many
// bytes a turn as the measured speed uploads in half its budget. A list its maker counts
// (RenderScene::meshesRevision) is ordered once, and its uploads go on where the last turn stopped.
class UploadSchedule {
public:
    struct Turn {
        std::span<const MeshInput* const> order; // the scene's meshes in upload order
        std::uint64_t key = 0;                   // the same while the list stays: the store resumes by it
        std::size_t allowance = 0;               // bytes (in the meshes' own layout) for the turn
    };

    // The turn of `scene` within `budget`. The order points into `scene`, which stays as it is while
    // the turn is uploaded.
    Turn plan(const RenderScene& scene, std::chrono::milliseconds budget);
    // The turn uploaded `bytes` in `seconds`, and had uploaded everything when `complete`.
    void finished(const RenderScene& scene, bool complete, std::size_t bytes, double seconds);

private:
    void orderByLevel(std::span<const MeshInput> meshes);

    std::vector<const MeshInput*> order_; // the scene's meshes in the order they are sent
    // The list order_ was made from, and the key its syncs go by.
    std::uint64_t revision_ = 0; // RenderScene::meshesRevision; 0: made anew at every turn
    const MeshInput* source_ = nullptr;
    std::size_t size_ = 0;
    std::uint64_t key_ = 0;
    double bytesPerSecond_ = 100e6;
};

} // namespace stratavue
