#pragma once

#include "GcodeRender/GL/GLObject.h"

#include <QOpenGLFunctions_3_3_Core>

#include <cstdint>

namespace stratavue {

// A copy of a shadow map part-way through its pass, once the casters that stay while the shown layer
// steps (the settled ones) are drawn, and the key of what it holds by then: a later map of the same
// key starts from the copy and draws only the other casters. A depth map keeps, in each texel, the
// nearest depth any caster reaches there, whatever order they come in, so the map finished from the
// copy is the one drawn whole. The copy is exact. Lives in one OpenGL context.
class KeptShadowMap {
public:
    // For maps of `mapSize` texels a side, with a depth of 24 bits as ShadowPass makes them.
    KeptShadowMap(QOpenGLFunctions_3_3_Core& gl, int mapSize) : gl_(&gl), mapSize_(mapSize) {}

    bool holds(std::uint64_t key) const { return key_ != 0 && key_ == key; }
    // Copies the depths of `map` as the map of `key`; holds nothing when its buffers cannot be made.
    void keep(GLuint map, std::uint64_t key);
    // Copies the depths held into `map`; false when it could not.
    bool restore(GLuint map);
    // Holds nothing, and lets its buffers go.
    void release();

private:
    bool make();
    // Copies depths between the textures attached to the two frame buffers, the other one's taking `map`.
    bool copy(GLuint map, bool intoMap);

    QOpenGLFunctions_3_3_Core* gl_;
    int mapSize_;
    GLTexture depth_;
    GLFramebuffer framebuffer_;    // with the copy's depth
    GLFramebuffer mapFramebuffer_; // with the map's depth, attached for each copy
    std::uint64_t key_ = 0;
};

} // namespace stratavue
