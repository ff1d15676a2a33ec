#pragma once

#include "GcodeRender/GL/RenderScene.h"
#include "GcodeRender/GL/RenderStats.h"
#include "GcodeRender/GL/SceneCamera.h"

#include <QSize>
#include <QtGui/qopengl.h>

#include <cstddef>
#include <memory>

namespace stratavue {

// Draws a RenderScene with OpenGL 3.3 core: lit opaque items, then unlit ones, then transparent ones
// back to front, with an optional shadow map from the first light that asks for one. Lives in one
// OpenGL context: create, use and destroy it with that context current.
class SceneRenderer {
public:
    // Light that reaches every surface, whatever the lights: keeps faces turned from all lights readable.
    static constexpr float ambientIntensity = 0.15f;
    // A preset intensity times this is the light's radiance: the key light of 2800 gives about 0.93.
    static constexpr float lightIntensityScale = 1.0f / 3000.0f;
    static constexpr int maximumLights = 4;
    // Interactive frames on a single-sampled target are drawn at 1/interactiveScale of its width and height.
    static constexpr int interactiveScale = 2;
    // Interactive frames leave out further sparse levels until they draw at most this many triangles.
    static constexpr std::size_t interactiveTriangleBudget = 400'000;
    static constexpr int shadowMapSize = 2048;
    // Capacity of one big buffer pair; a larger mesh gets a pair of its own size.
    static constexpr std::size_t arenaVertexCapacity = std::size_t{1} << 21; // 64 MiB of vertices
    static constexpr std::size_t arenaIndexCapacity = std::size_t{1} << 23;  // 32 MiB of indices

    // Compiles the shaders; throws GLRenderError (openGLUnavailable, shaderFailed).
    SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;
    ~SceneRenderer();

    // Draws one frame into `framebuffer` (sRGB-capable, with depth) over a viewport of `size` pixels.
    void render(const RenderScene& scene, const SceneCamera& camera, QSize size, GLuint framebuffer);

    // A hint for the frames drawn while the view moves: set it while the user orbits, zooms or pans and
    // while the replay plays, clear it when the view rests and draw once more. Interactive frames skip
    // the shadow map, leave out layers finer than a pixel (MeshInput::sparseLevel) and, on a
    // single-sampled target, are drawn at half size and scaled up; a print still too big for that loses
    // further layers until the frame holds interactiveTriangleBudget triangles. So a big print keeps up on a
    // software renderer; draw them without multisampling (RenderTarget::drawFramebuffer(false)).
    // A hardware GPU draws every frame at full quality, hint or not. Off by default: every frame at full quality.
    void setInteractive(bool interactive);
    bool isInteractive() const;
    // True when the hint is set and this renderer acts on it (a software renderer).
    bool drawsInteractiveFrames() const;
    // What the last render() cost.
    const RenderStats& lastStats() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace stratavue
