#pragma once

#include "GcodeRender/GL/SceneCamera.h"
#include "GcodeRender/PrintJobScene.h"

#include <QSizeF>

#include <algorithm>
#include <cmath>

namespace stratavue::test {

// The largest share of the half-view that a corner of the scene's printed print takes, for a camera
// and a view of `size`: above 1, the print is cut.
inline double printedShare(const PrintJobScene& scene, const SceneCamera& camera, QSizeF size)
{
    double share = 0.0;
    const glm::mat4 toWorld = scene.contentToWorld();
    const glm::mat4 clip = camera.projectionMatrix(float(size.width() / size.height())) * camera.viewMatrix();
    for (const glm::vec3& corner : scene.printedBounds().corners()) {
        const glm::vec4 p = clip * toWorld * glm::vec4(corner, 1.0f);
        share = std::max({share, std::abs(double(p.x / p.w)), std::abs(double(p.y / p.w))});
    }
    return share;
}

} // namespace stratavue::test
