#include "GcodeRender/GL/SceneRenderer.h"

#include "GcodeRender/GL/SceneRendererImpl.h"

namespace stratavue {

static_assert(SceneRenderer::interactiveTriangleBudget == FrameLevelOfDetail::interactiveTriangleBudget);
static_assert(SceneRenderer::interactiveKeptLevel == FrameLevelOfDetail::interactiveKeptLevel);

namespace {

using LevelIndices = FrameLevelOfDetail::LevelIndices;
constexpr int budgetLevels = FrameLevelOfDetail::budgetLevels;

} // namespace

SceneRenderer::Impl::Impl()
{
    gl_ = currentGL33();
    if (gl_ == nullptr) {
        throw GLRenderError(GLRenderError::Code::openGLUnavailable, "no current OpenGL 3.3 core context");
    }
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    sceneProgram_ = buildShaderProgram(gl, sceneShaders::sceneVertexShader, sceneShaders::sceneFragmentShader, "scene");
    shadow_ = std::make_unique<ShadowPass>(gl, shadowMapSize);
    keptShadow_ = std::make_unique<KeptShadowMap>(gl, shadowMapSize);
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
            indices[std::min<std::size_t>(mesh.sparseLevel, budgetLevels)] += mesh.indexCount();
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
        return frame_.shadowKeepAfter > 0 ? std::span(shadowDrawn_).first(frame_.shadowKeepAfter)
                                          : std::span(shadowDrawn_);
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
            if (stage == Stage::shadow && frame_.shadowKeepAfter > 0) {
                keepShadowMap(); // and the stage goes on with the other casters
                passReady = false;
                continue;
            }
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
                shadow_->use(!std::exchange(frame_.shadowStarted, true));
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
            prepareShadowMap(scene, light, lights.shadowMatrix, lights.shadowBias)) {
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
