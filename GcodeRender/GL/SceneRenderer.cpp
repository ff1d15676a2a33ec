#include "GcodeRender/GL/SceneRenderer.h"

#include "GcodeRender/GL/Fingerprint.h"
#include "GcodeRender/GL/FrameItems.h"
#include "GcodeRender/GL/FrameLevelOfDetail.h"
#include "GcodeRender/GL/GLCheck.h"
#include "GcodeRender/GL/GLObject.h"
#include "GcodeRender/GL/GLRenderError.h"
#include "GcodeRender/GL/GpuMeshStore.h"
#include "GcodeRender/GL/HeldPicture.h"
#include "GcodeRender/GL/PreparedItem.h"
#include "GcodeRender/GL/ReducedFrameTarget.h"
#include "GcodeRender/GL/SceneShaderSources.h"
#include "GcodeRender/GL/ShaderProgram.h"
#include "GcodeRender/GL/ShadowPass.h"
#include "GcodeRender/GL/ShadowProjection.h"
#include "GcodeRender/GL/SlicedFrame.h"
#include "GcodeRender/GL/SrgbColor.h"
#include "GcodeRender/GL/UploadSchedule.h"
#include "GcodeRender/GL/ViewFrustum.h"
#include "GcodeRender/GL/WorldBox.h"
#include "GcodeRender/PrintJobScene.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace stratavue {

static_assert(SceneRenderer::interactiveTriangleBudget == FrameLevelOfDetail::interactiveTriangleBudget);
static_assert(SceneRenderer::interactiveKeptLevel == FrameLevelOfDetail::interactiveKeptLevel);

namespace {

// How far, in layers, a band of a moving frame at most takes its shadow from towards the light.
constexpr float maximumShadowLiftLayers = 4.0f;

// How many layers the casters of a moving frame may have gained or lost at the top of those the held
// shadow map was drawn for and still shade with it.
constexpr float heldShadowDriftLayers = 4.0f;

using LevelIndices = FrameLevelOfDetail::LevelIndices;
constexpr int budgetLevels = FrameLevelOfDetail::budgetLevels;

} // namespace

class SceneRenderer::Impl {
public:
    using Budget = SlicedFrame::Budget;
    using Stage = SlicedFrame::Stage;

    Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl();
    // Prepares a frame: uploads, culling, the level of detail, the lights; draws nothing yet.
    void begin(const RenderScene& scene, const SceneCamera& camera, QSize size, GLuint framebuffer, bool syncMeshes);
    // Draws more of the frame begun, within `budget` when given, else to its end; true once it is complete.
    bool proceed(Budget budget);
    bool inProgress() const { return slices_.inProgress(); }
    // True while the driver's threads still draw what the last slice handed them (software renderers).
    bool sliceBeingDrawn();
    bool upload(const RenderScene& scene, std::chrono::milliseconds budget, RenderStats& uploadStats);
    bool interactiveFrameResident(const RenderScene& scene, const SceneCamera& camera, QSize size) const;
    int residentFrom(const RenderScene& scene) const;
    // Indices of the frame begun, with or without its shadow pass.
    std::size_t indexCount(bool withShadow = true) const
    {
        std::size_t indices = 0;
        for (const Stage stage :
             {Stage::shadow, Stage::settledOpaque, Stage::litOpaque, Stage::unlitOpaque, Stage::transparent}) {
            if (stage == Stage::shadow && (!withShadow || slices_.stage() != Stage::shadow)) {
                continue;
            }
            for (const PreparedItem& item : stageItems(stage)) {
                indices += static_cast<std::size_t>(item.count);
            }
        }
        return indices;
    }
    void cancel();
    void ensureShadowMap() { shadow_->ensureMap(); }

    RenderStats stats;
    bool interactiveHint = false;
    bool software = false;    // Mesa's llvmpipe or softpipe: the CPU draws
    bool interactive = false; // the hint, on a software renderer
    bool levelOfDetail = true;

private:
    struct SceneUniforms {
        GLint model, normalMatrix, viewProjection, shadowMatrix, baseColor, roughness, lit, twoSided, eye, ambient,
            lightCount, lightDirection, lightRadiance, shadowLight, shadowBias, shadowDistance, shadowMap, bandDepth,
            shadowLift;
    };
    using Placement = FrameItems::Placement;
    enum class Pass { scene, shadow };
    // Where a frame is drawn: the caller's framebuffer, or the reduced one of interactive frames.
    struct DrawTarget {
        GLuint framebuffer = 0;
        QSize size;
    };
    // The lights as the scene shader takes them.
    struct SceneLights {
        std::array<glm::vec3, maximumLights> directions{};
        std::array<float, maximumLights> radiances{};
        int count = 0;
        int shadowLight = -1; // the light with the shadow map, or -1
        glm::mat4 shadowMatrix{0.0f};
        float shadowBias = 0.0f;
        float shadowDistance = 0.0f;
    };
    // The frame being drawn; where its drawing stands is in slices_.
    struct Frame {
        GLuint framebuffer = 0;
        QSize size;
        DrawTarget target;
        glm::vec4 backdrop{0.0f};
        glm::mat4 viewProjection{1.0f};
        glm::vec3 eye{0.0f};
        SceneLights lights;
        glm::mat4 lightFromWorld{1.0f};
        int below = 0;       // layers of a lower sparse level are left out, the kept ones drawn as bands
        int shadowBelow = 0; // the same for the shadow map
        bool interactive = false;
        std::uint64_t shadowFingerprint = 0; // what the shadow map holds once its stage is done
        std::uint64_t casters = 0;           // every layer shown that casts a shadow, at any level
        std::uint64_t shadowCasters = 0;     // the casters, their data and the light's view
        std::uint64_t shadowScene = 0;       // the light, the meshes' data and their placements
        std::uint64_t settledKey = 0;        // what the settled items' picture depends on; 0: not to be held
        int samples = 0;                     // of the target
    };

    // The phases of a frame, in order.
    DrawTarget chooseDrawTarget(GLuint framebuffer, QSize size);
    void convertMaterialColors(const RenderScene& scene);
    SceneLights gatherLights(const RenderScene& scene);
    void clearTarget(const DrawTarget& target);
    void useSceneProgram(const glm::mat4& viewProjection, const glm::vec3& eye, const SceneLights& lights);
    void useScenePass(Stage stage);
    void restoreState();
    HeldPicture& heldPicture() { return *held_[frame_.interactive ? 1 : 0]; }
    std::uint64_t settledPictureKey() const;
    bool restoreSettledPicture();
    void keepSettledPicture();

    int sparseBelow(const RenderScene& scene, const SceneCamera& camera, QSize size, bool interactiveFrame) const;
    bool prepareShadowMap(const RenderLight& light, glm::mat4& shadowMatrix, float& bias);
    std::span<const PreparedItem> stageItems(Stage stage) const;
    void drawGroups(std::span<const PreparedItem> items, Pass pass);
    glm::vec3 shadowLift(const Placement& placement, float layersBelow) const;
    void flush();
    void waitForEarlierDraws();
    void markSliceEnd();

    QOpenGLFunctions_3_3_Core* gl_ = nullptr;
    GLProgram sceneProgram_;
    // Interactive frames are drawn here, at a fraction of the size, then scaled up.
    std::unique_ptr<ReducedFrameTarget> reduced_;
    SceneUniforms u_{};
    std::unique_ptr<ShadowPass> shadow_;
    // The picture of the settled items, one for frames at rest and one for moving frames, which take
    // turns on targets of their own.
    std::array<std::unique_ptr<HeldPicture>, 2> held_;
    std::unique_ptr<GpuMeshStore> meshes_;
    Frame frame_;
    SlicedFrame slices_;
    UploadSchedule uploads_;

    // Reused from frame to frame so that drawing allocates nothing once warmed up.
    FrameItems items_;
    std::vector<PreparedItem> shadowDrawn_; // the casters the shadow map draws at its level of detail
    std::vector<RenderMaterial> materials_;
    std::vector<glm::vec3> linearColors_;
    std::vector<GLsizei> counts_;
    std::vector<const void*> offsets_;
    std::vector<GLint> baseVertices_;
    std::size_t batchIndices_ = 0;       // of the draws waiting in counts_
    std::size_t indicesSinceFinish_ = 0; // drawn since the last wait (software renderers)
    GLsync earlierDraws_ = nullptr;      // marks the draws the next wait waits for
    GLsync sliceDrawn_ = nullptr;        // marks the end of the last slice's draws, until they are done
    // A million triangles: enough to keep every rasterizing thread busy between two waits.
    static constexpr std::size_t softwareFinishIndices = 3'000'000;
};
SceneRenderer::Impl::Impl()
{
    gl_ = currentGL33();
    if (gl_ == nullptr) {
        throw GLRenderError(GLRenderError::Code::openGLUnavailable, "no current OpenGL 3.3 core context");
    }
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    sceneProgram_ = buildShaderProgram(gl, sceneShaders::sceneVertexShader, sceneShaders::sceneFragmentShader, "scene");
    shadow_ = std::make_unique<ShadowPass>(gl, shadowMapSize);
    reduced_ = std::make_unique<ReducedFrameTarget>(gl);
    for (std::unique_ptr<HeldPicture>& held : held_) {
        held = std::make_unique<HeldPicture>(gl);
    }
    const auto location = [&](const char* name) { return gl.glGetUniformLocation(sceneProgram_.get(), name); };
    u_ = {location("u_model"),
          location("u_normalMatrix"),
          location("u_viewProjection"),
          location("u_shadowMatrix"),
          location("u_baseColor"),
          location("u_roughness"),
          location("u_lit"),
          location("u_twoSided"),
          location("u_eye"),
          location("u_ambient"),
          location("u_lightCount"),
          location("u_lightDirection"),
          location("u_lightRadiance"),
          location("u_shadowLight"),
          location("u_shadowBias"),
          location("u_shadowDistance"),
          location("u_shadowMap"),
          location("u_bandDepth"),
          location("u_shadowLift")};

    meshes_ = std::make_unique<GpuMeshStore>(gl, arenaVertexCapacity, arenaIndexCapacity);
    const auto* rendererName = reinterpret_cast<const char*>(gl.glGetString(GL_RENDERER));
    const std::string name = rendererName != nullptr ? rendererName : "";
    software = name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ||
               name.find("Software") != std::string::npos;
    STRATAVUE_GL_CHECK(gl, "setting up the scene renderer", stats.glErrors);
}

SceneRenderer::Impl::~Impl()
{
    if (earlierDraws_ != nullptr) {
        gl_->glDeleteSync(earlierDraws_);
    }
    if (sliceDrawn_ != nullptr) {
        gl_->glDeleteSync(sliceDrawn_);
    }
}

bool SceneRenderer::Impl::sliceBeingDrawn()
{
    if (sliceDrawn_ == nullptr) {
        return false;
    }
    if (gl_->glClientWaitSync(sliceDrawn_, 0, 0) == GL_TIMEOUT_EXPIRED) {
        return true;
    }
    gl_->glDeleteSync(sliceDrawn_);
    sliceDrawn_ = nullptr;
    return false;
}

// Interactive frames, and frames at rest on a software renderer, leave out the meshes of levels below
// the returned one: when 2^(k+1) layers share a pixel at the distance the camera looks at, levels 0 … k go
// (every other layer, every fourth…), and each kept layer is drawn as a band as tall as the layers it
// stands for. A hardware GPU draws every layer at rest.
int SceneRenderer::Impl::sparseBelow(const RenderScene& scene, const SceneCamera& camera, QSize size,
                                     bool interactiveFrame) const
{
    return FrameLevelOfDetail::sceneLevel(scene.layerPitch, camera.distance, size.height(),
                                          interactiveFrame || (software && levelOfDetail), interactiveFrame);
}

void SceneRenderer::Impl::markSliceEnd()
{
    if (sliceDrawn_ != nullptr) {
        gl_->glDeleteSync(sliceDrawn_);
    }
    sliceDrawn_ = gl_->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl_->glFlush();
}

void SceneRenderer::Impl::waitForEarlierDraws()
{
    if (earlierDraws_ != nullptr) {
        gl_->glClientWaitSync(earlierDraws_, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
        gl_->glDeleteSync(earlierDraws_);
    }
    earlierDraws_ = gl_->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

void SceneRenderer::Impl::flush()
{
    if (counts_.empty()) {
        return;
    }
    gl_->glMultiDrawElementsBaseVertex(GL_TRIANGLES, counts_.data(), GL_UNSIGNED_INT, offsets_.data(),
                                       static_cast<GLsizei>(counts_.size()), baseVertices_.data());
    ++stats.drawCalls;
    // A software renderer bins triangles far ahead of its rasterizing threads and keeps the memory of
    // every binned scene: waiting now and then bounds that memory. It waits for the draws before the
    // last wait, not for these, so that its threads rasterize them while the next ones are binned.
    if (software) {
        indicesSinceFinish_ += batchIndices_;
        if (indicesSinceFinish_ >= softwareFinishIndices) {
            waitForEarlierDraws();
            indicesSinceFinish_ = 0;
        }
    }
    batchIndices_ = 0;
    counts_.clear();
    offsets_.clear();
    baseVertices_.clear();
}

void SceneRenderer::Impl::drawGroups(std::span<const PreparedItem> items, Pass pass)
{
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t transform = none;
    std::uint32_t material = none;
    std::uint32_t arena = none;
    int banded = -1; // whether the items drawn now are bands: unknown at first
    const int below = pass == Pass::scene ? frame_.below : frame_.shadowBelow;
    const GLint bandUniform = pass == Pass::scene ? u_.bandDepth : shadow_->bandDepthUniform();
    for (const PreparedItem& item : items) {
        const bool transformChanged = item.transform != transform;
        const bool materialChanged = pass == Pass::scene && item.material != material;
        // Layer meshes that may be left out stand for the layers left out below them; the others do not.
        const int itemBanded = item.sparseLevel != MeshInput::alwaysDrawn && below > 0 ? 1 : 0;
        if (transformChanged || materialChanged || item.arena != arena || itemBanded != banded) {
            flush();
        }
        const Placement& placement = items_.placements()[item.transform];
        if (transformChanged) {
            transform = item.transform;
            if (pass == Pass::scene) {
                gl.glUniformMatrix4fv(u_.model, 1, GL_FALSE, glm::value_ptr(placement.model));
                gl.glUniformMatrix3fv(u_.normalMatrix, 1, GL_FALSE, glm::value_ptr(placement.normalMatrix));
                gl.glFrontFace(placement.mirrored ? GL_CW : GL_CCW);
            } else {
                const glm::mat4 lightFromMesh = frame_.lightFromWorld * placement.model;
                gl.glUniformMatrix4fv(shadow_->lightFromMeshUniform(), 1, GL_FALSE, glm::value_ptr(lightFromMesh));
            }
        }
        const bool bandChanged = itemBanded != banded;
        if (materialChanged) {
            material = item.material;
            const RenderMaterial& m = materials_[material];
            const glm::vec3& color = linearColors_[material];
            gl.glUniform4f(u_.baseColor, color.r, color.g, color.b,
                           m.transparent ? std::clamp(m.opacity, 0.0f, 1.0f) : 1.0f);
            gl.glUniform1f(u_.roughness, std::clamp(m.roughness, 0.0f, 1.0f));
            gl.glUniform1i(u_.lit, m.lit ? 1 : 0);
            gl.glUniform1i(u_.twoSided, m.twoSided ? 1 : 0);
        }
        if (transformChanged || bandChanged) {
            banded = itemBanded;
            const float layersBelow = static_cast<float>((1 << below) - 1);
            gl.glUniform1f(bandUniform, banded != 0 ? layersBelow * placement.layerPitch : 0.0f);
            if (pass == Pass::scene) {
                const glm::vec3 lift =
                    banded != 0 && frame_.interactive ? shadowLift(placement, layersBelow) : glm::vec3(0.0f);
                gl.glUniform3f(u_.shadowLift, lift.x, lift.y, lift.z);
            }
        }
        if (pass == Pass::scene && (materialChanged || bandChanged)) {
            // A band tilts a ribbon, which may then turn its back to the eye: draw both of its faces.
            if (materials_[material].twoSided || banded != 0) {
                gl.glDisable(GL_CULL_FACE);
            } else {
                gl.glEnable(GL_CULL_FACE);
            }
        }
        if (item.arena != arena) {
            arena = item.arena;
            gl.glBindVertexArray(meshes_->vertexArray(arena));
        }
        if (software && batchIndices_ + static_cast<std::size_t>(item.count) > softwareFinishIndices) {
            flush();
        }
        counts_.push_back(item.count);
        batchIndices_ += static_cast<std::size_t>(item.count);
        offsets_.push_back(reinterpret_cast<const void*>(item.byteOffset));
        baseVertices_.push_back(item.baseVertex);
    }
    flush();
}

// How far towards the shadow's light a band of a moving frame takes its shadow from, so that it is
// shaded as the outer faces of the layers it stands for are, not by the wall it lies in.
glm::vec3 SceneRenderer::Impl::shadowLift(const Placement& placement, float layersBelow) const
{
    if (frame_.lights.shadowLight < 0) {
        return glm::vec3(0.0f);
    }
    const float pitch = placement.layerPitch * glm::length(glm::vec3(placement.model[2]));
    // Half the band and a layer, at most four layers: lower, the band shades itself; much higher, the
    // layers that stand out of the wall no longer shade those under them, the wall is lighter than at
    // rest, and a thin wall no longer shades what stands behind it (the inside of an open box is lit
    // as if it were closed).
    const float layers = std::min(0.5f * layersBelow + 1.0f, maximumShadowLiftLayers);
    return frame_.lights.directions[static_cast<std::size_t>(frame_.lights.shadowLight)] * layers * pitch;
}

// Sets up the light's projection for this frame and chooses the casters the map draws: every layer on
// a hardware GPU, and on a software renderer only as many as its texels tell apart (four texels, the
// width of its soft edge), drawn as bands. Returns false when nothing casts a shadow.
bool SceneRenderer::Impl::prepareShadowMap(const RenderLight& light, glm::mat4& shadowMatrix, float& bias)
{
    if (items_.shadowCasters().empty() || items_.casterBounds().isEmpty()) {
        return false;
    }
    shadow_->ensureMap();
    const ShadowProjection projection = ShadowProjection::fit(items_.casterBounds(), items_.receiverBounds(),
                                                              light.direction, light.shadowDepthBias, shadowMapSize);
    frame_.lightFromWorld = projection.lightFromWorld;
    shadowMatrix = projection.shadowMatrix;
    bias = projection.bias;

    // What the map stands for: the light's view and every caster shown, whatever the level of detail.
    Fingerprint castersKey;
    castersKey.add(frame_.lightFromWorld);
    castersKey.add(meshes_->contentGeneration());
    for (const Placement& placement : items_.placements()) {
        castersKey.add(placement.model);
    }
    castersKey.add(frame_.casters);
    frame_.shadowCasters = castersKey.value();
    Fingerprint sceneKey;
    sceneKey.add(light.direction);
    sceneKey.add(light.shadowDepthBias);
    sceneKey.add(meshes_->contentGeneration());
    for (const Placement& placement : items_.placements()) {
        sceneKey.add(placement.model);
    }
    frame_.shadowScene = sceneKey.value();
    const Placement& first = items_.placements().front(); // place() always leaves one
    const float zScale = glm::length(glm::vec3(first.model[2]));
    const float pitch = first.layerPitch * zScale;
    const glm::vec3 up = zScale > 0.0f ? glm::vec3(first.model[2]) / zScale : glm::vec3(0.0f);
    const ShadowPass::Held& held = shadow_->held();
    if (frame_.interactive && held.fingerprint != 0 &&
        (held.casters == frame_.shadowCasters ||
         (held.scene == frame_.shadowScene &&
          held.casterBounds.alikeButForLayers(items_.casterBounds(), up, pitch, heldShadowDriftLayers)))) {
        // A moving frame of the same layers (an orbit, a zoom), or of nearly the same ones (a layer step,
        // a replay between two redraws), shades with the map held, drawn at rest with more layers or by an
        // earlier moving frame, in the light's view the map was drawn in: it costs nothing to draw. The
        // shadow of the few layers that came or went waits for the picture at rest.
        frame_.lightFromWorld = held.lightFromWorld;
        shadowMatrix = held.shadowMatrix;
        bias = held.bias;
        frame_.shadowBelow = held.below;
        frame_.shadowFingerprint = held.fingerprint;
        return true;
    }

    // The map draws the layers the frame keeps, or fewer when its texels are coarser than the frame's pixels.
    frame_.shadowBelow = frame_.below;
    if (software && levelOfDetail) {
        frame_.shadowBelow = std::max(frame_.shadowBelow, FrameLevelOfDetail::shadowLevel(projection.texel, pitch));
    }
    shadowDrawn_.clear();
    for (const PreparedItem& item : items_.shadowCasters()) {
        if (item.sparseLevel >= frame_.shadowBelow) {
            shadowDrawn_.push_back(item);
        }
    }

    // The map depends on the light, the casters and their data, not on the camera: keep it while they stay.
    Fingerprint fingerprint;
    fingerprint.add(frame_.shadowCasters);
    fingerprint.add(frame_.shadowBelow);
    frame_.shadowFingerprint = fingerprint.value();
    if (frame_.shadowFingerprint != held.fingerprint) {
        // Drawn again in the frame's first stage; until that stage ends the map holds nothing known.
        shadow_->forget();
        slices_.startAt(Stage::shadow);
        stats.shadowMapRedrawn = true;
    }
    return true;
}

void SceneRenderer::Impl::begin(const RenderScene& scene, const SceneCamera& camera, QSize size, GLuint framebuffer,
                                bool syncMeshes)
{
    stats = {};
    frame_ = {};
    slices_.stop();
    if (syncMeshes) {
        meshes_->sync(scene.meshes, stats);
    }
    if (size.width() <= 0 || size.height() <= 0) {
        return;
    }
    frame_.interactive = interactive;
    frame_.framebuffer = framebuffer;
    frame_.size = size;
    frame_.backdrop = scene.backdrop;
    frame_.viewProjection =
        camera.projectionMatrix(static_cast<float>(size.width()) / static_cast<float>(size.height())) *
        camera.viewMatrix();
    frame_.eye = camera.eyePosition();
    frame_.target = chooseDrawTarget(framebuffer, size);
    items_.place(scene, frame_.viewProjection);
    int below = sparseBelow(scene, camera, frame_.target.size, frame_.interactive);
    if (!syncMeshes) {
        // Only whole levels of what is resident: each kept layer then stands for the same number of
        // layers, and the bands close the walls.
        below = std::max(below, std::min(residentFrom(scene), static_cast<int>(MeshInput::alwaysDrawn)));
    }
    const FrameItems::Prepared prepared = items_.prepare(scene, *meshes_, frame_.eye, below, frame_.interactive, stats);
    frame_.casters = prepared.casters;
    frame_.below = prepared.below;
    materials_ = scene.materials;
    convertMaterialColors(scene);
    slices_.start(Stage::clear); // or the shadow map first, when gatherLights finds it must be drawn again
    frame_.lights = gatherLights(scene);
    if (!items_.settledOpaque().empty() && heldPicture().canHold(frame_.target.framebuffer, frame_.samples)) {
        frame_.settledKey = settledPictureKey();
    }
}

// Everything the picture of the settled items depends on: the target, the view, the lights and the
// shadow map they shade with, the materials, the placements, the level of detail, the meshes' data
// and every settled item in the order drawn. A frame of the same key draws the same pixels there.
std::uint64_t SceneRenderer::Impl::settledPictureKey() const
{
    Fingerprint key;
    key.add(frame_.target.size.width());
    key.add(frame_.target.size.height());
    key.add(frame_.samples);
    key.add(frame_.interactive);
    key.add(frame_.backdrop);
    key.add(frame_.viewProjection);
    key.add(frame_.eye);
    key.add(frame_.below);
    // Field by field: padding bytes hold anything.
    const SceneLights& lights = frame_.lights;
    key.add(lights.directions);
    key.add(lights.radiances);
    key.add(lights.count);
    key.add(lights.shadowLight);
    if (lights.shadowLight >= 0) {
        key.add(lights.shadowMatrix);
        key.add(lights.shadowBias);
        key.add(lights.shadowDistance);
        key.add(frame_.shadowFingerprint);
    }
    key.add(meshes_->contentGeneration());
    for (const Placement& placement : items_.placements()) {
        key.add(placement.model);
        key.add(placement.layerPitch); // the depth of the bands
    }
    for (const RenderMaterial& material : materials_) {
        key.add(material.baseColor);
        key.add(material.roughness);
        key.add(material.lit);
        key.add(material.transparent);
        key.add(material.opacity);
        key.add(material.twoSided);
    }
    for (const PreparedItem& item : items_.settledOpaque()) {
        key.add(item.transform);
        key.add(item.material);
        key.add(item.arena);
        key.add(item.count);
        key.add(item.byteOffset);
        key.add(item.baseVertex);
        key.add(item.sparseLevel);
    }
    return key.value() == 0 ? 1 : key.value();
}

// Starts the frame from the settled items' picture held, when it is the one this frame would draw.
bool SceneRenderer::Impl::restoreSettledPicture()
{
    HeldPicture& held = heldPicture();
    if (frame_.settledKey == 0 || !held.holds(frame_.settledKey, frame_.target.size, frame_.samples)) {
        return false;
    }
    held.restore(frame_.target.framebuffer);
    stats.keptItems = items_.settledOpaque().size();
    return true;
}

// Keeps the picture of the settled items drawn. Not under a shadow map this frame drew again: the map
// follows the casters shown, which the next step changes again, and the picture under it with them;
// the copy would cost the time and the memory of a frame's buffers for nothing.
void SceneRenderer::Impl::keepSettledPicture()
{
    if (frame_.settledKey == 0) {
        return;
    }
    if (stats.shadowMapRedrawn) {
        heldPicture().release();
        return;
    }
    heldPicture().keep(frame_.target.framebuffer, frame_.target.size, frame_.samples, frame_.settledKey);
    STRATAVUE_GL_CHECK(*gl_, "keeping the settled picture", stats.glErrors);
}

bool SceneRenderer::Impl::upload(const RenderScene& scene, std::chrono::milliseconds budget, RenderStats& uploadStats)
{
    const auto start = std::chrono::steady_clock::now();
    const UploadSchedule::Turn turn = uploads_.plan(scene, budget);
    RenderStats synced;
    const bool complete = meshes_->sync(turn.order, synced, turn.allowance, turn.key);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uploads_.finished(scene, complete, synced.uploadedVertexBytes + synced.uploadedIndexBytes, elapsed);
    uploadStats.addUploads(synced);
    uploadStats.glErrors += synced.glErrors;
    uploadStats.bufferArenas = synced.bufferArenas;
    uploadStats.residentMeshes = synced.residentMeshes;
    return complete;
}

// An interactive frame from what is resident draws every mesh it keeps: those of the levels it keeps
// within its triangle budget, counted over the whole scene (a little more than a frame keeps once it
// culls what lies outside the view), and those always drawn.
bool SceneRenderer::Impl::interactiveFrameResident(const RenderScene& scene, const SceneCamera& camera,
                                                   QSize size) const
{
    int below = sparseBelow(scene, camera, size, software);
    if (software) {
        LevelIndices indices{};
        for (const MeshInput& mesh : scene.meshes) {
            indices[std::min<std::size_t>(mesh.sparseLevel, budgetLevels)] += mesh.indices.size();
        }
        below = FrameLevelOfDetail::withinTriangleBudget(indices, below);
    }
    return residentFrom(scene) <= below;
}

// The lowest sparse level from which every mesh of `scene` is resident and up to date; above every
// level when a mesh always drawn is not.
int SceneRenderer::Impl::residentFrom(const RenderScene& scene) const
{
    int from = 0;
    for (const MeshInput& mesh : scene.meshes) {
        if (!meshes_->isCurrent(mesh)) {
            from = std::max(from, static_cast<int>(mesh.sparseLevel) + 1);
        }
    }
    return from;
}

void SceneRenderer::Impl::cancel()
{
    if (slices_.stage() == Stage::shadow) {
        shadow_->forget(); // drawn in part
    }
    slices_.stop();
}

std::span<const PreparedItem> SceneRenderer::Impl::stageItems(Stage stage) const
{
    switch (stage) {
    case Stage::shadow:
        return shadowDrawn_;
    case Stage::settledOpaque:
        return items_.settledOpaque();
    case Stage::litOpaque:
        return items_.litOpaque();
    case Stage::unlitOpaque:
        return items_.unlitOpaque();
    case Stage::transparent:
        return items_.transparent();
    default:
        return {};
    }
}

void SceneRenderer::Impl::useScenePass(Stage stage)
{
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    gl.glDisable(GL_POLYGON_OFFSET_FILL);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, frame_.target.framebuffer);
    gl.glViewport(0, 0, frame_.target.size.width(), frame_.target.size.height());
    gl.glEnable(GL_FRAMEBUFFER_SRGB);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LESS);
    gl.glCullFace(GL_BACK);
    useSceneProgram(frame_.viewProjection, frame_.eye, frame_.lights);
    if (stage == Stage::transparent) {
        gl.glEnable(GL_BLEND);
        gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        gl.glDepthMask(GL_FALSE);
    } else {
        gl.glDisable(GL_BLEND);
        gl.glDepthMask(GL_TRUE);
    }
}

bool SceneRenderer::Impl::proceed(Budget budget)
{
    if (!slices_.inProgress()) {
        return true;
    }
    if (sliceDrawn_ != nullptr) {
        // For a caller that did not wait until sliceBeingDrawn() turned false: the batches follow the last slice's.
        gl_->glClientWaitSync(sliceDrawn_, 0, GL_TIMEOUT_IGNORED);
        gl_->glDeleteSync(sliceDrawn_);
        sliceDrawn_ = nullptr;
    }
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    const auto start = std::chrono::steady_clock::now();
    bool drawnThisCall = false; // a slice draws at least one batch, so that every frame ends
    bool passReady = false;     // the GL state of the stage is set for this call
    while (slices_.inProgress()) {
        const Stage stage = slices_.stage();
        if (stage == Stage::clear) {
            if (restoreSettledPicture()) {
                slices_.nextStage(); // the settled items' picture stands in the target
            } else {
                clearTarget(frame_.target);
            }
            slices_.nextStage();
            passReady = false;
            continue;
        }
        const std::span<const PreparedItem> items = stageItems(stage);
        if (slices_.stageDone(items.size())) {
            if (stage == Stage::shadow) {
                shadow_->hold({frame_.shadowFingerprint, frame_.shadowCasters, frame_.shadowBelow, frame_.shadowScene,
                               items_.casterBounds(), frame_.lightFromWorld, frame_.lights.shadowMatrix,
                               frame_.lights.shadowBias});
                STRATAVUE_GL_CHECK(gl, "drawing the shadow map", stats.glErrors);
            }
            if (stage == Stage::settledOpaque) {
                keepSettledPicture();
            }
            slices_.nextStage();
            passReady = false;
            continue;
        }
        const std::span<const PreparedItem> batch = slices_.nextBatch(items, budget);
        std::size_t indices = 0;
        for (const PreparedItem& item : batch) {
            indices += static_cast<std::size_t>(item.count);
        }
        if (budget && drawnThisCall) {
            if (std::chrono::steady_clock::now() - start + slices_.expected(indices) > *budget) {
                break;
            }
        }
        if (!passReady) {
            if (stage == Stage::shadow) {
                shadow_->use(slices_.atStageStart());
            } else {
                useScenePass(stage);
            }
            passReady = true;
        }
        const auto batchStart = std::chrono::steady_clock::now();
        drawGroups(batch, stage == Stage::shadow ? Pass::shadow : Pass::scene);
        if (budget) {
            // A software renderer bins on this thread and rasterises on its own: handed over at once,
            // the batch is drawn while the next is binned, and the slice times what holds this thread.
            // A GPU's batch is done when the call returns.
            software ? gl.glFlush() : gl.glFinish();
            slices_.measured(indices,
                             std::chrono::duration<double>(std::chrono::steady_clock::now() - batchStart).count());
        }
        slices_.pass(items, indices);
        drawnThisCall = true;
    }
    if (software && drawnThisCall) {
        // Marked, not waited for: on a busy machine the driver's threads may take longer than the slice
        // itself. A caller looks on later turns until they are done (sliceBeingDrawn) before the next
        // slice or the resolve after the last one, so that no batch waits behind them and its thread
        // holds no turn meanwhile.
        markSliceEnd();
    }
    if (!slices_.inProgress()) {
        STRATAVUE_GL_CHECK(gl, "drawing the scene", stats.glErrors);
        if (frame_.target.framebuffer != frame_.framebuffer) {
            reduced_->scaleUp(frame_.framebuffer, frame_.size, stats.drawCalls, stats.glErrors);
        }
    }
    restoreState();
    return !slices_.inProgress();
}

SceneRenderer::Impl::DrawTarget SceneRenderer::Impl::chooseDrawTarget(GLuint framebuffer, QSize size)
{
    // An interactive frame for a single-sampled target is drawn at a fraction of its size and scaled up:
    // a software renderer's cost follows the pixels and the triangles that cover a pixel's centre.
    if (!frame_.interactive) {
        return {framebuffer, size};
    }
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    GLint samples = 0;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glGetIntegerv(GL_SAMPLES, &samples);
    const QSize reduced((size.width() + interactiveScale - 1) / interactiveScale,
                        (size.height() + interactiveScale - 1) / interactiveScale);
    if (samples == 0) {
        if (const GLuint reducedFramebuffer = reduced_->framebuffer(reduced); reducedFramebuffer != 0) {
            return {reducedFramebuffer, reduced};
        }
    }
    return {framebuffer, size};
}

void SceneRenderer::Impl::convertMaterialColors(const RenderScene& scene)
{
    linearColors_.clear();
    for (const RenderMaterial& material : scene.materials) {
        linearColors_.push_back(glm::vec3(srgbToLinear(glm::vec4(material.baseColor, 1.0f))));
    }
}

SceneRenderer::Impl::SceneLights SceneRenderer::Impl::gatherLights(const RenderScene& scene)
{
    // Normalised directions and radiances; the first light asking for a shadow gets the map.
    SceneLights lights;
    for (const RenderLight& light : scene.lights) {
        const float length = glm::length(light.direction);
        if (lights.count == maximumLights || !(length > 0.0f) || !std::isfinite(length) || !(light.intensity > 0.0f)) {
            continue;
        }
        lights.directions[static_cast<std::size_t>(lights.count)] = light.direction / length;
        lights.radiances[static_cast<std::size_t>(lights.count)] = light.intensity * lightIntensityScale;
        // Moving frames too: without its shadows a print of ribbons, all facing up, is one flat shade.
        if (light.castsShadow && lights.shadowLight < 0 &&
            prepareShadowMap(light, lights.shadowMatrix, lights.shadowBias)) {
            lights.shadowLight = lights.count;
            lights.shadowDistance = std::isnan(light.shadowMaximumDistance) ? 0.0f : light.shadowMaximumDistance;
            stats.shadowMapUsed = true;
        }
        ++lights.count;
    }
    return lights;
}

void SceneRenderer::Impl::clearTarget(const DrawTarget& target)
{
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    gl.glViewport(0, 0, target.size.width(), target.size.height());
    gl.glEnable(GL_FRAMEBUFFER_SRGB);
    const glm::vec4 backdrop = srgbToLinear(frame_.backdrop);
    gl.glClearColor(backdrop.r, backdrop.g, backdrop.b, 1.0f);
    gl.glClearDepth(1.0);
    gl.glDepthMask(GL_TRUE);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void SceneRenderer::Impl::useSceneProgram(const glm::mat4& viewProjection, const glm::vec3& eye,
                                          const SceneLights& lights)
{
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    gl.glUseProgram(sceneProgram_.get());
    gl.glUniformMatrix4fv(u_.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
    gl.glUniformMatrix4fv(u_.shadowMatrix, 1, GL_FALSE, glm::value_ptr(lights.shadowMatrix));
    gl.glUniform3f(u_.eye, eye.x, eye.y, eye.z);
    gl.glUniform1f(u_.ambient, ambientIntensity);
    gl.glUniform1i(u_.lightCount, lights.count);
    gl.glUniform3fv(u_.lightDirection, maximumLights, glm::value_ptr(lights.directions[0]));
    gl.glUniform1fv(u_.lightRadiance, maximumLights, lights.radiances.data());
    gl.glUniform1i(u_.shadowLight, lights.shadowLight);
    gl.glUniform1f(u_.shadowBias, lights.shadowBias);
    gl.glUniform1f(u_.shadowDistance, lights.shadowDistance);
    gl.glActiveTexture(GL_TEXTURE1);
    gl.glBindTexture(GL_TEXTURE_2D, shadow_->texture());
    gl.glUniform1i(u_.shadowMap, 1);
    STRATAVUE_GL_CHECK(gl, "setting up the scene pass", stats.glErrors);
}

void SceneRenderer::Impl::restoreState()
{
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    gl.glBindVertexArray(0);
    gl.glUseProgram(0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_POLYGON_OFFSET_FILL);
    gl.glDepthMask(GL_TRUE);
    gl.glFrontFace(GL_CCW);
    gl.glDisable(GL_FRAMEBUFFER_SRGB);
}

SceneRenderer::SceneRenderer() : impl_(std::make_unique<Impl>()) {}

SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::render(const RenderScene& scene, const SceneCamera& camera, QSize size, GLuint framebuffer)
{
    impl_->begin(scene, camera, size, framebuffer, true);
    impl_->proceed(std::nullopt);
}

void SceneRenderer::beginFrame(const RenderScene& scene, const SceneCamera& camera, QSize size, GLuint framebuffer,
                               MeshUploads uploads)
{
    impl_->begin(scene, camera, size, framebuffer, uploads == MeshUploads::all);
}

bool SceneRenderer::interactiveFrameResident(const RenderScene& scene, const SceneCamera& camera, QSize size) const
{
    return impl_->interactiveFrameResident(scene, camera, size);
}

bool SceneRenderer::upload(const RenderScene& scene, std::chrono::milliseconds budget, RenderStats& stats)
{
    return impl_->upload(scene, budget, stats);
}

bool SceneRenderer::continueFrame(std::chrono::milliseconds budget) { return impl_->proceed(budget); }

void SceneRenderer::finishFrame() { impl_->proceed(std::nullopt); }

void SceneRenderer::makeShadowMap() { impl_->ensureShadowMap(); }

QuickPictureLayers SceneRenderer::interactiveFrameLayers()
{
    return QuickPictureLayers{interactiveTriangleBudget * 3, interactiveKeptLevel};
}

bool SceneRenderer::wantsMultisampling() const
{
    return !(impl_->software && impl_->levelOfDetail) || impl_->indexCount(false) <= multisampledIndexBudget;
}

std::size_t SceneRenderer::frameIndexCount() const { return impl_->indexCount(); }

bool SceneRenderer::frameInProgress() const { return impl_->inProgress(); }

bool SceneRenderer::sliceBeingDrawn() { return impl_->sliceBeingDrawn(); }

void SceneRenderer::cancelFrame() { impl_->cancel(); }

const RenderStats& SceneRenderer::lastStats() const { return impl_->stats; }

void SceneRenderer::setInteractive(bool interactive)
{
    impl_->interactiveHint = interactive;
    impl_->interactive = interactive && impl_->software;
}

bool SceneRenderer::isInteractive() const { return impl_->interactiveHint; }

bool SceneRenderer::drawsInteractiveFrames() const { return impl_->interactive; }

void SceneRenderer::setLevelOfDetail(bool enabled) { impl_->levelOfDetail = enabled; }

bool SceneRenderer::levelOfDetail() const { return impl_->levelOfDetail; }

bool SceneRenderer::thinsLayersAtRest() const { return impl_->software && impl_->levelOfDetail; }

} // namespace stratavue
