/*
 * Chooses how many sparse levels to leave out, from the view's scale, a triangle budget or a
 * shadow map's resolution. The functions are pure, and a higher result leaves out more.
 */
#include "GcodeRender/GL/FrameLevelOfDetail.h"

#include "GcodeRender/GL/SceneCamera.h"

#include <algorithm>
#include <cmath>

namespace stratavue {

int FrameLevelOfDetail::sceneLevel(float layerPitch, float cameraDistance, int heightPixels, bool thinned, bool moving)
{
    if (!thinned || !(layerPitch > 0.0f) || heightPixels <= 0) {
        return 0;
    }
    // The scene height covered by one pixel at the camera's distance. Eight layers per pixel give
    // log2 = 3, so levels 0 to 2 go.
    const float pixel = 2.0f * cameraDistance * std::tan(glm::radians(SceneCamera::verticalFieldOfViewDegrees) * 0.5f) /
                        static_cast<float>(heightPixels);
    const float layersPerPixel = pixel / layerPitch;
    if (!(layersPerPixel >= 2.0f) || !std::isfinite(layersPerPixel)) {
        return 0;
    }
    // Moving, at most 1 layer in 64 left: the stack keeps its look whatever the distance.
    return std::min(moving ? 6 : 16, static_cast<int>(std::floor(std::log2(layersPerPixel))));
}

int FrameLevelOfDetail::withinTriangleBudget(const LevelIndices& indices, int sparseBelow)
{
    std::size_t kept = 0;
    for (int level = sparseBelow; level <= budgetLevels; ++level) {
        kept += indices[static_cast<std::size_t>(level)];
    }
    int below = sparseBelow;
    // The budget counts triangles and the lists count indices, hence 1,200,000 indices. It stops
    // at level 7 even if still over budget; a higher `sparseBelow` comes back unchanged.
    while (below < budgetLevels - 1 && kept > interactiveTriangleBudget * 3) {
        kept -= indices[static_cast<std::size_t>(below)];
        ++below;
    }
    return below;
}

int FrameLevelOfDetail::shadowLevel(float texel, float pitch)
{
    constexpr float softEdgeTexels = 4.0f;
    if (!(pitch > 0.0f)) {
        return 0;
    }
    // Texel 0.5 over pitch 0.25 gives 8 layers per edge, so level 3.
    const float layersPerEdge = softEdgeTexels * texel / pitch;
    if (layersPerEdge >= 2.0f && std::isfinite(layersPerEdge)) {
        return std::min(16, static_cast<int>(std::floor(std::log2(layersPerEdge))));
    }
    return 0;
}

} // namespace stratavue
