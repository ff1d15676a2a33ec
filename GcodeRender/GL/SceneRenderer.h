#pragma once

#include "GcodeRender/GL/RenderScene.h"
#include "GcodeRender/GL/RenderStats.h"
#include "GcodeRender/GL/SceneCamera.h"

#include <QSize>
#include <QtGui/qopengl.h>

#include <chrono>
#include <cstddef>
#include <memory>

namespace stratavue {

struct QuickPictureLayers;

// Draws a RenderScene with OpenGL 3.3 core: lit opaque items, then unlit ones, then transparent ones
// back to front, with an optional shadow map from the first light that asks for one. The lit opaque
// items of settled meshes (MeshInput::settled) are drawn first and their picture kept, one for frames
// at rest and one for moving frames: a later frame of the same kind whose settled items would draw
// the same pixels (the same view, target, lights and shadow map, materials and items) starts from it
// and draws only the rest (RenderStats::keptItems), so that a layer step draws only the layers it
// changes. A shadow map changes with every step, and with it every lit pixel: such a frame's own pass
// is drawn whole. Its map, though, starts from the one kept once the settled casters were drawn, in a
// light's view fitted to them while the other casters still lie inside it (RenderStats::
// keptShadowCasters), and draws only the other casters. Lives in one OpenGL context: create, use and
// destroy it with that context current.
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
    // Interactive frames keep the meshes of this sparse level and above whatever they hold.
    static constexpr int interactiveKeptLevel = 7;
    // The layers an interactive frame draws at most, as a print job scene's quick picture
    // (PrintJobScene::setQuickPicture): its triangle budget in indices, from the levels it always keeps.
    static QuickPictureLayers interactiveFrameLayers();
    static constexpr int shadowMapSize = 2048;
    // Capacity of one big buffer pair; a larger mesh gets a pair of its own size. A software renderer
    // clears a new buffer as it makes it, and the system gives it fresh pages as it does: tens of
    // milliseconds for these sizes on a quiet machine, far more on a loaded one. The thread that
    // draws must not stop longer than a slice for it.
    static constexpr std::size_t arenaVertexCapacity = std::size_t{1} << 18; // 4 MiB of packed vertices
    static constexpr std::size_t arenaIndexCapacity = std::size_t{1} << 20;  // 4 MiB of indices

    // Compiles the shaders; throws GLRenderError (openGLUnavailable, shaderFailed).
    SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;
    ~SceneRenderer();

    // Draws one frame into `framebuffer` (sRGB-capable, with depth) over a viewport of `size` pixels.
    // Ends a frame begun with beginFrame.
    void render(const RenderScene& scene, const SceneCamera& camera, QSize size, GLuint framebuffer);

    // Uploads what changed in `scene`'s meshes for about `budget` (at least one mesh) and returns true once
    // all of them are resident, so that a big scene's uploads can be spread over several turns of the
    // thread that draws; the next render() or beginFrame() of the same scene then uploads nothing. What it
    // uploaded goes into `stats`. The meshes a frame drawn while the view moves keeps come first (those
    // always drawn, then the sparsest levels), so that such a frame can be drawn long before the rest
    // is resident. The calls for a scene whose maker counts its meshes' changes (RenderScene::meshesRevision)
    // go on where the last one stopped: a turn's bookkeeping follows what it uploads, not the number of
    // meshes (a print of very many thin layers). Throws std::bad_alloc when memory runs out, here or where
    // the vertices are written: the renderer is then to be let go.
    bool upload(const RenderScene& scene, std::chrono::milliseconds budget, RenderStats& stats);
    // True when every mesh an interactive frame of `scene` from `camera` over `size` pixels would draw is
    // resident and up to date: such a frame begun with MeshUploads::none then shows the whole print.
    bool interactiveFrameResident(const RenderScene& scene, const SceneCamera& camera, QSize size) const;

    // Whether beginning a frame uploads what changed in the scene's meshes first (all), or draws what
    // is resident as it stands, leaving meshes not uploaded yet out (none), so that the frame waits for
    // no upload.
    enum class MeshUploads { all, none };

    // A full-quality frame drawn in slices, so that the thread that draws stays free between them:
    // beginFrame uploads what changed and prepares the frame without drawing it; each continueFrame draws
    // batches of it for about `budget` and returns true once the frame
    // is complete in `framebuffer`. The framebuffer must keep its contents between slices, and nothing
    // else may draw into it meanwhile; the context may draw elsewhere. `scene` is read by beginFrame only:
    // after any change of it, begin again. Another beginFrame or render() drops the frame in progress.
    // With the interactive hint set, it is an interactive frame, built at its reduced size and scaled
    // up into `framebuffer` as it completes: until then `framebuffer` keeps what it showed.
    void beginFrame(const RenderScene& scene, const SceneCamera& camera, QSize size, GLuint framebuffer,
                    MeshUploads uploads = MeshUploads::all);
    bool continueFrame(std::chrono::milliseconds budget);
    // Whether the frame begun is worth multisampling: false on a software renderer with the level of
    // detail on when the frame's own pass draws more than multisampledIndexBudget indices (two million
    // triangles), where multisampling would cost more than the rest of the frame; the caller then begins
    // it again on a single-sampled target.
    bool wantsMultisampling() const;
    static constexpr std::size_t multisampledIndexBudget = 6'000'000;
    // Draws the rest of the frame begun, at once.
    void finishFrame();
    // Makes the shadow map now rather than with the first frame that casts a shadow, so that a thread
    // that draws in slices can give it a turn of its own: a software renderer takes tens of
    // milliseconds to make it. Throws GLRenderError (framebufferIncomplete).
    void makeShadowMap();
    // Indices the frame begun draws in all, its shadow pass included: what a slice's cost follows.
    std::size_t frameIndexCount() const;
    // True from beginFrame until its frame is complete or dropped.
    bool frameInProgress() const;
    // On a software renderer, true while its threads still draw the batches of the last slice: a thread
    // that must not wait for them looks again later before it continues the frame or resolves it, which
    // would wait for them.
    bool sliceBeingDrawn();
    void cancelFrame();

    // At rest on a software renderer, layers finer than a pixel at the camera's distance are left out and
    // each kept layer drawn as a band as tall as the layers it stands for (the shadow map likewise at its
    // own resolution), so that a frame costs what the screen shows, not what the file holds; close up,
    // every layer returns. On by default; off draws every layer at rest (a reference for comparisons).
    // A hardware GPU always draws every layer at rest.
    void setLevelOfDetail(bool enabled);
    bool levelOfDetail() const;
    // True when frames at rest may leave layers out (a software renderer with the level of detail on).
    bool thinsLayersAtRest() const;

    // A hint for the frames drawn while the view moves: set it while the user orbits, zooms or pans and
    // while the replay plays, clear it when the view rests and draw once more. Interactive frames shade
    // with the shadow map held while the layers shown stay (an orbit, a zoom), else draw it again from
    // the layers they keep; they leave out layers finer than a pixel (MeshInput::sparseLevel), draw the
    // kept ones as bands as tall as the layers they stand for, so that walls stay solid, and, on a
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
