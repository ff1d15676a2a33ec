#pragma once

#include <array>
#include <cstddef>

namespace stratavue {

// Which of a scene's sparse levels a frame draws. A layer mesh of sparse level k may be left out once
// 2^(k+1) layers share a pixel (MeshInput::sparseLevel); the kept ones are then drawn as bands as tall as
// the layers they stand for. The returned level is the one below which meshes are left out (0: none).
struct FrameLevelOfDetail {
    // Interactive frames leave out further sparse levels until they draw at most this many triangles.
    static constexpr std::size_t interactiveTriangleBudget = 400'000;
    // Interactive frames keep the meshes of this sparse level and above whatever they hold.
    static constexpr int interactiveKeptLevel = 7;
    // Indices by sparse level, the last entry for every higher level (and the meshes always drawn).
    static constexpr int budgetLevels = interactiveKeptLevel + 1;
    using LevelIndices = std::array<std::size_t, budgetLevels + 1>;

    // The level of a frame `heightPixels` tall looking from `cameraDistance` at layers `layerPitch`
    // apart (scene units), when it thins its layers at all (`thinned`): when 2^(k+1) layers share a
    // pixel, levels 0 … k go. A moving frame keeps at least 1 layer in 64, a frame at rest 1 in 65,536.
    static int sceneLevel(float layerPitch, float cameraDistance, int heightPixels, bool thinned, bool moving);
    // The level from which an interactive frame draws at most its triangle budget, from `sparseBelow`
    // up, one level at a time (at most 1 layer in 128 left).
    static int withinTriangleBudget(const LevelIndices& indices, int sparseBelow);
    // The level of a shadow map whose texels are `texel` wide over layers `pitch` apart: its lookup
    // blurs over four texels, and layers finer than that soft edge cast the same shadow as bands.
    static int shadowLevel(float texel, float pitch);
};

} // namespace stratavue
