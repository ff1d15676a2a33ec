#pragma once

// The state and the steps of SceneRenderer, shared by its own source files only.

#include "GcodeRender/GL/SceneRenderer.h"

#include "GcodeRender/GL/Fingerprint.h"
#include "GcodeRender/GL/FrameItems.h"
#include "GcodeRender/GL/FrameLevelOfDetail.h"
#include "GcodeRender/GL/GLCheck.h"
#include "GcodeRender/GL/GLObject.h"
#include "GcodeRender/GL/GLRenderError.h"
#include "GcodeRender/GL/GpuMeshStore.h"
#include "GcodeRender/GL/HeldPicture.h"
#include "GcodeRender/GL/KeptShadowMap.h"
#include "GcodeRender/GL/PreparedItem.h"
#include "GcodeRender/GL/ReducedFrameTarget.h"
#include "GcodeRender/GL/SceneShaderSources.h"
#include "GcodeRender/GL/SettledShadowCasters.h"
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
#include <tuple>
#include <utility>
#include <vector>

namespace stratavue {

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
            // The shadow pass whole, while it draws only its settled casters first.
            for (const PreparedItem& item : stage == Stage::shadow ? std::span(shadowDrawn_) : stageItems(stage)) {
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
        bool shadowStarted = false;          // the map was cleared, or started from the one kept
        std::size_t shadowKeepAfter = 0;     // the map is kept once these first casters are drawn; 0: not
        std::uint64_t keptShadowKey = 0;     // what the map holds then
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
    bool prepareShadowMap(const RenderScene& scene, const RenderLight& light, glm::mat4& shadowMatrix, float& bias);
    ShadowProjection fitShadowProjection(const RenderLight& light) const;
    void startFromKeptShadowMap();
    void keepShadowMap();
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
    // The shadow map once its settled casters are drawn, at rest.
    std::unique_ptr<KeptShadowMap> keptShadow_;
    SettledShadowCasters settledShadows_;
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

} // namespace stratavue
