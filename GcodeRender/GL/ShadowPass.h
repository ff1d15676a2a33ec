#pragma once

#include "GcodeRender/GL/GLObject.h"
#include "GcodeRender/GL/WorldBox.h"

#include <QOpenGLFunctions_3_3_Core>

#include <glm/glm.hpp>

#include <cstdint>

namespace stratavue {

// The shadow map of a scene renderer and the pass that draws it: a depth texture of mapSize texels a
// side compared on lookup, its frame buffer, the depth-only program, and what the map holds, so that
// frames that would draw the same map shade with the one held. Lives in one OpenGL context.
class ShadowPass {
public:
    // What the map holds; all zero for nothing known.
    struct Held {
        std::uint64_t fingerprint = 0; // the casters, their data, the light's view and the level
        std::uint64_t casters = 0;     // the same without the level: the layers shown that cast
        int below = 0;                 // the level below which the map left layers out
        // What frames that shade with the map take with it: the light, the meshes' data and their
        // placements (a key), the box of the casters and the map's projection.
        std::uint64_t scene = 0;
        WorldBox casterBounds;
        glm::mat4 lightFromWorld{1.0f};
        glm::mat4 shadowMatrix{1.0f};
        float bias = 0.0f;
        bool operator==(const Held&) const = default;
    };

    // Compiles the depth program; throws GLRenderError (shaderFailed).
    ShadowPass(QOpenGLFunctions_3_3_Core& gl, int mapSize);

    // Makes the texture and frame buffer once: a software renderer takes tens of milliseconds to make
    // the texture. Throws GLRenderError (framebufferIncomplete).
    void ensureMap();
    // Sets the GL state of the pass, its depth cleared first when `clear`; the map must exist.
    void use(bool clear);
    GLint lightFromMeshUniform() const { return lightFromMesh_; }
    GLint bandDepthUniform() const { return bandDepth_; }
    GLuint texture() const { return texture_.get(); }
    int mapSize() const { return mapSize_; }

    const Held& held() const { return held_; }
    void hold(const Held& held) { held_ = held; }
    // The map is drawn again, or was drawn in part: it holds nothing known.
    void forget() { held_.fingerprint = 0; }

private:
    QOpenGLFunctions_3_3_Core* gl_;
    int mapSize_;
    GLProgram program_;
    GLint lightFromMesh_ = -1;
    GLint bandDepth_ = -1;
    GLTexture texture_;
    GLFramebuffer framebuffer_;
    Held held_;
};

} // namespace stratavue
