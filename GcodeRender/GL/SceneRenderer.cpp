#include "GcodeRender/GL/SceneRenderer.h"

#include "GcodeRender/GL/FullScreenTriangle.h"
#include "GcodeRender/GL/GLCheck.h"
#include "GcodeRender/GL/GLObject.h"
#include "GcodeRender/GL/GLRenderError.h"
#include "GcodeRender/GL/GpuMeshStore.h"
#include "GcodeRender/GL/ShaderProgram.h"
#include "GcodeRender/GL/SrgbColor.h"
#include "GcodeRender/PrintJobScene.h"

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace stratavue {

namespace {

constexpr const char* sceneVertexShader = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_normalEdge; // the normal, and 1 in w on a lower edge
uniform mat4 u_model;
uniform float u_bandDepth;
uniform vec3 u_shadowLift;
uniform mat3 u_normalMatrix;
uniform mat4 u_viewProjection;
uniform mat4 u_shadowMatrix;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_shadow;
void main() {
    // A band standing for several layers reaches down to the lowest of them.
    vec4 world = u_model * vec4(a_position - vec3(0.0, 0.0, a_normalEdge.w * u_bandDepth), 1.0);
    v_world = world.xyz;
    v_normal = u_normalMatrix * a_normalEdge.xyz;
    // A band of a moving frame stands for the outside of the layers it covers, the parts of them the eye
    // and the light see: it takes its shadow from a little towards the light, out of the wall it lies in.
    v_shadow = u_shadowMatrix * (world + vec4(u_shadowLift, 0.0));
    gl_Position = u_viewProjection * world;
}
)";

constexpr const char* sceneFragmentShader = R"(#version 330 core
in vec3 v_world;
in vec3 v_normal;
in vec4 v_shadow;
uniform vec4 u_baseColor;
uniform float u_roughness;
uniform bool u_lit;
uniform bool u_twoSided;
uniform vec3 u_eye;
uniform float u_ambient;
uniform int u_lightCount;
uniform vec3 u_lightDirection[4];
uniform float u_lightRadiance[4];
uniform int u_shadowLight;
uniform float u_shadowBias;
uniform float u_shadowDistance;
uniform sampler2DShadow u_shadowMap;
out vec4 fragColor;

float shadowVisibility() {
    if (distance(v_world, u_eye) > u_shadowDistance) {
        return 1.0;
    }
    vec3 p = v_shadow.xyz / v_shadow.w;
    if (any(lessThan(p, vec3(0.0))) || any(greaterThan(p, vec3(1.0)))) {
        return 1.0;
    }
    // Four filtered comparisons half a texel apart soften the edge over two texels.
    vec2 texel = 0.5 / vec2(textureSize(u_shadowMap, 0));
    float depth = p.z - u_shadowBias;
    float sum = textureLod(u_shadowMap, vec3(p.xy + vec2(-texel.x, -texel.y), depth), 0.0) +
                textureLod(u_shadowMap, vec3(p.xy + vec2(texel.x, -texel.y), depth), 0.0) +
                textureLod(u_shadowMap, vec3(p.xy + vec2(-texel.x, texel.y), depth), 0.0) +
                textureLod(u_shadowMap, vec3(p.xy + vec2(texel.x, texel.y), depth), 0.0);
    return sum * 0.25;
}

void main() {
    vec3 albedo = u_baseColor.rgb;
    if (!u_lit) {
        fragColor = vec4(albedo, u_baseColor.a);
        return;
    }
    vec3 n = normalize(v_normal);
    vec3 v = normalize(u_eye - v_world);
    if (u_twoSided && dot(n, v) < 0.0) {
        n = -n;
    }
    float alpha = max(u_roughness * u_roughness, 0.02);
    float power = min(2.0 / (alpha * alpha) - 2.0, 2048.0);
    vec3 color = u_ambient * albedo;
    for (int i = 0; i < u_lightCount; ++i) {
        vec3 l = u_lightDirection[i];
        float nDotL = dot(n, l);
        if (nDotL <= 0.0) {
            continue;
        }
        vec3 h = normalize(l + v);
        float fresnel = 0.04 + 0.96 * pow(1.0 - max(dot(h, v), 0.0), 5.0);
        float specular = fresnel * (power + 8.0) / 8.0 * pow(max(dot(n, h), 0.0), power);
        float visibility = i == u_shadowLight ? shadowVisibility() : 1.0;
        color += u_lightRadiance[i] * nDotL * visibility * (albedo * (1.0 - fresnel) + vec3(specular));
    }
    fragColor = vec4(color, u_baseColor.a);
}
)";

// Stretches the reduced frame of an interactive frame over the caller's framebuffer, filtered: a
// program of its own rather than a scaling blit, which a software renderer compiles on first use for
// longer than a slice may take.
constexpr const char* scaleUpFragmentShader = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D u_frame;
out vec4 fragColor;
void main() {
    fragColor = vec4(texture(u_frame, v_uv).rgb, 1.0);
}
)";

constexpr const char* depthVertexShader = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_normalEdge;
uniform mat4 u_lightFromMesh;
uniform float u_bandDepth;
void main() {
    gl_Position = u_lightFromMesh * vec4(a_position - vec3(0.0, 0.0, a_normalEdge.w * u_bandDepth), 1.0);
}
)";

constexpr const char* depthFragmentShader = R"(#version 330 core
void main() {
}
)";

// One draw range ready for the GPU.
struct PreparedItem {
    std::uint32_t transform = 0;
    std::uint32_t material = 0;
    std::uint32_t arena = 0;
    GLsizei count = 0;
    std::uintptr_t byteOffset = 0;
    GLint baseVertex = 0;
    float depth = 0.0f; // distance from the eye, for transparent sorting
    std::uint8_t sparseLevel = MeshInput::alwaysDrawn;
};

struct WorldBox {
    glm::vec3 min{std::numeric_limits<float>::max()};
    glm::vec3 max{-std::numeric_limits<float>::max()};

    bool isEmpty() const { return min.x > max.x; }
    void expand(const WorldBox& other)
    {
        min = glm::min(min, other.min);
        max = glm::max(max, other.max);
    }
    std::array<glm::vec3, 8> corners() const
    {
        std::array<glm::vec3, 8> result;
        for (int i = 0; i < 8; ++i) {
            result[static_cast<std::size_t>(i)] = {(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y,
                                                   (i & 4) ? max.z : min.z};
        }
        return result;
    }
};

WorldBox transformed(const BoundingBox& box, const glm::mat4& matrix)
{
    WorldBox result;
    if (box.isEmpty()) {
        return result;
    }
    const WorldBox local{box.min, box.max};
    for (const glm::vec3& corner : local.corners()) {
        const glm::vec3 p = glm::vec3(matrix * glm::vec4(corner, 1.0f));
        result.min = glm::min(result.min, p);
        result.max = glm::max(result.max, p);
    }
    return result;
}

// The six planes (a, b, c, d; inside when a·x + b·y + c·z + d ≥ 0) of the frustum of a clip matrix.
std::array<glm::vec4, 6> frustumPlanes(const glm::mat4& clip)
{
    const glm::vec4 row0(clip[0][0], clip[1][0], clip[2][0], clip[3][0]);
    const glm::vec4 row1(clip[0][1], clip[1][1], clip[2][1], clip[3][1]);
    const glm::vec4 row2(clip[0][2], clip[1][2], clip[2][2], clip[3][2]);
    const glm::vec4 row3(clip[0][3], clip[1][3], clip[2][3], clip[3][3]);
    return {row3 + row0, row3 - row0, row3 + row1, row3 - row1, row3 + row2, row3 - row2};
}

// A 64-bit fingerprint of trivially copyable values, mixed eight bytes at a time.
class Fingerprint {
public:
    template <typename T>
    void add(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (std::size_t i = 0; i < sizeof(T); i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + i, std::min<std::size_t>(8, sizeof(T) - i));
            hash_ = (hash_ ^ word) * 0x100000001b3ull;
            hash_ ^= hash_ >> 29;
        }
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

bool outsideFrustum(const std::array<glm::vec4, 6>& planes, const BoundingBox& box)
{
    if (box.isEmpty()) {
        return false;
    }
    for (const glm::vec4& plane : planes) {
        const glm::vec3 farthest(plane.x > 0.0f ? box.max.x : box.min.x, plane.y > 0.0f ? box.max.y : box.min.y,
                                 plane.z > 0.0f ? box.max.z : box.min.z);
        if (plane.x * farthest.x + plane.y * farthest.y + plane.z * farthest.z + plane.w < 0.0f) {
            return true;
        }
    }
    return false;
}

} // namespace

namespace {

// How far, in layers, a band of a moving frame at most takes its shadow from towards the light.
constexpr float maximumShadowLiftLayers = 4.0f;

// Indices by sparse level, the last entry for every higher level (and the meshes always drawn).
constexpr int budgetLevels = SceneRenderer::interactiveKeptLevel + 1;
using LevelIndices = std::array<std::size_t, budgetLevels + 1>;

// The level below which an interactive frame leaves meshes out so that it draws at most its budget of
// triangles, from `sparseBelow` up, one level at a time (at most 1 layer in 128 left).
int levelWithinTriangleBudget(const LevelIndices& indices, int sparseBelow)
{
    std::size_t kept = 0;
    for (int level = sparseBelow; level <= budgetLevels; ++level) {
        kept += indices[static_cast<std::size_t>(level)];
    }
    int below = sparseBelow;
    while (below < budgetLevels - 1 && kept > SceneRenderer::interactiveTriangleBudget * 3) {
        kept -= indices[static_cast<std::size_t>(below)];
        ++below;
    }
    return below;
}

} // namespace

class SceneRenderer::Impl {
public:
    using Budget = std::optional<std::chrono::steady_clock::duration>;

    Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl();
    // Prepares a frame: uploads, culling, the level of detail, the lights; draws nothing yet.
    void begin(const RenderScene& scene, const SceneCamera& camera, QSize size, GLuint framebuffer, bool syncMeshes);
    // Draws more of the frame begun, within `budget` when given, else to its end; true once it is complete.
    bool proceed(Budget budget);
    bool inProgress() const { return frame_.stage != Stage::done; }
    bool upload(const RenderScene& scene, std::chrono::milliseconds budget, RenderStats& uploadStats);
    bool interactiveFrameResident(const RenderScene& scene, const SceneCamera& camera, QSize size) const;
    int residentFrom(const RenderScene& scene) const;
    // Indices of the frame begun, with or without its shadow pass.
    std::size_t indexCount(bool withShadow = true) const
    {
        std::size_t indices = 0;
        for (const Stage stage : {Stage::shadow, Stage::litOpaque, Stage::unlitOpaque, Stage::transparent}) {
            if (stage == Stage::shadow && (!withShadow || frame_.stage != Stage::shadow)) {
                continue;
            }
            for (const PreparedItem& item : stageItems(stage)) {
                indices += static_cast<std::size_t>(item.count);
            }
        }
        return indices;
    }
    void cancel();
    void ensureShadowMap();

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
    // One of the scene's transforms, ready for drawing and culling.
    struct Placement {
        glm::mat4 model{1.0f};
        glm::mat3 normalMatrix{1.0f};
        std::array<glm::vec4, 6> planes{}; // the view frustum in mesh coordinates
        bool mirrored = false;
        float layerPitch = 0.0f; // the scene's layer pitch in mesh units
    };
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
    // The steps of a frame, in order; a frame drawn in slices stops between batches of a step.
    enum class Stage { shadow, clear, litOpaque, unlitOpaque, transparent, done };
    // The frame being drawn.
    struct Frame {
        Stage stage = Stage::done;
        std::size_t next = 0;      // first item of the stage not drawn yet
        std::size_t nextIndex = 0; // its indices drawn already, by a batch that drew a piece of it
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
    };

    // The phases of a frame, in order.
    DrawTarget chooseDrawTarget(GLuint framebuffer, QSize size);
    void convertMaterialColors(const RenderScene& scene);
    SceneLights gatherLights(const RenderScene& scene);
    void clearTarget(const DrawTarget& target);
    void useSceneProgram(const glm::mat4& viewProjection, const glm::vec3& eye, const SceneLights& lights);
    void useShadowPass();
    void useScenePass(Stage stage);
    void scaleUp(GLuint framebuffer, QSize size);
    void restoreState();

    void place(const RenderScene& scene, const glm::mat4& viewProjection);
    void prepare(const RenderScene& scene, const glm::vec3& eye, int sparseBelow);
    int sparseBelow(const RenderScene& scene, const SceneCamera& camera, QSize size, bool interactiveFrame) const;
    int keepWithinTriangleBudget(int sparseBelow);
    bool prepareShadowMap(const RenderLight& light, glm::mat4& shadowMatrix, float& bias);
    std::span<const PreparedItem> stageItems(Stage stage) const;
    std::span<const PreparedItem> nextBatch(std::span<const PreparedItem> items, const Budget& budget);
    void passBatch(std::span<const PreparedItem> items, std::size_t indices);
    void drawGroups(std::span<const PreparedItem> items, Pass pass);
    glm::vec3 shadowLift(const Placement& placement, float layersBelow) const;
    void flush();
    void waitForEarlierDraws();
    void orderForUpload(std::span<const MeshInput> meshes);
    bool ensureReducedTarget(QSize size);
    void releaseReducedTarget();

    QOpenGLFunctions_3_3_Core* gl_ = nullptr;
    // Interactive frames are drawn here, at a fraction of the size, then scaled up.
    GLTexture reducedColor_;
    GLRenderbuffer reducedDepth_;
    GLFramebuffer reducedFramebuffer_;
    QSize reducedSize_;
    GLProgram sceneProgram_;
    GLProgram depthProgram_;
    GLProgram scaleUpProgram_;
    GLVertexArray emptyVertexArray_; // for the scale-up's triangle, made of its vertex ids
    SceneUniforms u_{};
    GLint depthLightFromMesh_ = -1;
    GLint depthBandDepth_ = -1;
    GLTexture shadowTexture_;
    std::uint64_t shadowFingerprint_ = 0; // what the shadow map holds; 0 for nothing
    std::uint64_t shadowCastersHeld_ = 0; // the casters of the map held, whatever layers it left out
    int shadowBelowHeld_ = 0;             // the level below which the map held left layers out
    GLFramebuffer shadowFramebuffer_;
    std::unique_ptr<GpuMeshStore> meshes_;
    Frame frame_;

    // Reused from frame to frame so that drawing allocates nothing once warmed up.
    std::vector<Placement> placements_;
    std::vector<PreparedItem> litOpaque_;
    std::vector<PreparedItem> unlitOpaque_;
    std::vector<PreparedItem> transparent_;
    std::vector<PreparedItem> shadowCasters_;
    std::vector<PreparedItem> shadowDrawn_; // the casters the shadow map draws at its level of detail
    std::vector<RenderMaterial> materials_;
    std::vector<glm::vec3> linearColors_;
    std::vector<GLsizei> counts_;
    std::vector<const void*> offsets_;
    std::vector<GLint> baseVertices_;
    std::vector<PreparedItem> batch_;    // the items, or piece of one, a batch of a sliced frame draws
    std::size_t batchIndices_ = 0;       // of the draws waiting in counts_
    std::size_t indicesSinceFinish_ = 0; // drawn since the last wait (software renderers)
    GLsync earlierDraws_ = nullptr;      // marks the draws the next wait waits for
    // A million triangles: enough to keep every rasterizing thread busy between two waits.
    static constexpr std::size_t softwareFinishIndices = 3'000'000;
    // Indices a slice of a frame drawn in slices sends before it checks the time; follows the measured speed.
    // One speed a stage: an index of the scene costs far more than one of the shadow pass, and one of the
    // transparent items (blended, often large) more again.
    std::array<double, 5> sliceIndicesPerSecond_{1'000'000.0, 1'000'000.0, 1'000'000.0, 1'000'000.0, 1'000'000.0};
    double& sliceSpeed() { return sliceIndicesPerSecond_[static_cast<std::size_t>(frame_.stage)]; }
    double sliceSpeed() const { return sliceIndicesPerSecond_[static_cast<std::size_t>(frame_.stage)]; }
    std::vector<MeshInput> uploadOrder_; // the scene's meshes in the order upload() sends them
    // The list uploadOrder_ was made from, and the key its syncs go by.
    struct UploadList {
        std::uint64_t revision = 0; // RenderScene::meshesRevision; 0: made anew at every upload()
        const MeshInput* source = nullptr;
        std::size_t size = 0;
        std::uint64_t key = 0;
    } uploadList_;
    // Bytes (in the meshes' own layout) the store uploads a second, as measured by upload().
    double uploadBytesPerSecond_ = 100e6;
    WorldBox casterBounds_;
    WorldBox receiverBounds_;
};
SceneRenderer::Impl::Impl()
{
    gl_ = currentGL33();
    if (gl_ == nullptr) {
        throw GLRenderError(GLRenderError::Code::openGLUnavailable, "no current OpenGL 3.3 core context");
    }
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    sceneProgram_ = buildShaderProgram(gl, sceneVertexShader, sceneFragmentShader, "scene");
    depthProgram_ = buildShaderProgram(gl, depthVertexShader, depthFragmentShader, "shadow depth");
    scaleUpProgram_ = buildShaderProgram(gl, fullScreenTriangleVertexShader, scaleUpFragmentShader, "scale-up");
    emptyVertexArray_ = GLVertexArray::create(gl);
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
    depthLightFromMesh_ = gl.glGetUniformLocation(depthProgram_.get(), "u_lightFromMesh");
    depthBandDepth_ = gl.glGetUniformLocation(depthProgram_.get(), "u_bandDepth");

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
}

void SceneRenderer::Impl::releaseReducedTarget()
{
    reducedFramebuffer_.reset();
    reducedColor_.reset();
    reducedDepth_.reset();
    reducedSize_ = {};
}

bool SceneRenderer::Impl::ensureReducedTarget(QSize size)
{
    if (reducedFramebuffer_ && reducedSize_ == size) {
        return true;
    }
    releaseReducedTarget();
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    reducedColor_ = GLTexture::create(gl);
    gl.glBindTexture(GL_TEXTURE_2D, reducedColor_.get());
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, size.width(), size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    nullptr);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    reducedDepth_ = GLRenderbuffer::create(gl);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, reducedDepth_.get());
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size.width(), size.height());
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    reducedFramebuffer_ = GLFramebuffer::create(gl);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, reducedFramebuffer_.get());
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, reducedColor_.get(), 0);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, reducedDepth_.get());
    const bool complete = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        releaseReducedTarget();
        return false;
    }
    reducedSize_ = size;
    return true;
}

void SceneRenderer::Impl::place(const RenderScene& scene, const glm::mat4& viewProjection)
{
    placements_.clear();
    for (const glm::mat4& model : scene.transforms) {
        Placement placement;
        placement.model = model;
        placement.normalMatrix = glm::inverseTranspose(glm::mat3(model));
        placement.planes = frustumPlanes(viewProjection * model);
        placement.mirrored = glm::determinant(glm::mat3(model)) < 0.0f;
        // Layers stack along the mesh's z axis.
        const float zScale = glm::length(glm::vec3(model[2]));
        placement.layerPitch = zScale > 0.0f ? scene.layerPitch / zScale : 0.0f;
        placements_.push_back(placement);
    }
    if (placements_.empty()) {
        Placement identity;
        identity.planes = frustumPlanes(viewProjection);
        placements_.push_back(identity);
    }
}

// Interactive frames, and frames at rest on a software renderer, leave out the meshes of levels below
// the returned one: when 2^(k+1) layers share a pixel at the distance the camera looks at, levels 0 … k go
// (every other layer, every fourth…), and each kept layer is drawn as a band as tall as the layers it
// stands for. A hardware GPU draws every layer at rest.
int SceneRenderer::Impl::sparseBelow(const RenderScene& scene, const SceneCamera& camera, QSize size,
                                     bool interactiveFrame) const
{
    const bool thinned = interactiveFrame || (software && levelOfDetail);
    if (!thinned || !(scene.layerPitch > 0.0f) || size.height() <= 0) {
        return 0;
    }
    const float pixel = 2.0f * camera.distance *
                        std::tan(glm::radians(SceneCamera::verticalFieldOfViewDegrees) * 0.5f) /
                        static_cast<float>(size.height());
    const float layersPerPixel = pixel / scene.layerPitch;
    if (!(layersPerPixel >= 2.0f) || !std::isfinite(layersPerPixel)) {
        return 0;
    }
    // Moving, at most 1 layer in 64 left: the stack keeps its look whatever the distance.
    return std::min(interactiveFrame ? 6 : 16, static_cast<int>(std::floor(std::log2(layersPerPixel))));
}

// Leaves out more of the sparse levels, one at a time, until an interactive frame draws at most its
// budget of triangles (at most 1 layer in 128 left, and every mesh that is always drawn). Returns the
// level below which meshes are now left out.
int SceneRenderer::Impl::keepWithinTriangleBudget(int sparseBelow)
{
    LevelIndices indices{};
    for (const auto* list : {&litOpaque_, &unlitOpaque_, &transparent_}) {
        for (const PreparedItem& item : *list) {
            indices[std::min<std::size_t>(item.sparseLevel, budgetLevels)] += static_cast<std::size_t>(item.count);
        }
    }
    const int below = levelWithinTriangleBudget(indices, sparseBelow);
    if (below == sparseBelow) {
        return below;
    }
    for (auto* list : {&litOpaque_, &unlitOpaque_, &transparent_}) {
        const auto removed = std::remove_if(list->begin(), list->end(),
                                            [below](const PreparedItem& item) { return item.sparseLevel < below; });
        const auto count = static_cast<std::size_t>(list->end() - removed);
        stats.sparseItems += count;
        stats.drawnItems -= count;
        list->erase(removed, list->end());
    }
    return below;
}

void SceneRenderer::Impl::prepare(const RenderScene& scene, const glm::vec3& eye, int sparseBelow)
{
    litOpaque_.clear();
    unlitOpaque_.clear();
    transparent_.clear();
    shadowCasters_.clear();
    casterBounds_ = {};
    receiverBounds_ = {};
    Fingerprint casters;
    // Items of one mesh usually follow each other: look each mesh up once per run.
    std::uint64_t lastId = 0;
    const GpuMeshStore::Entry* mesh = nullptr;
    for (const DrawItem& item : scene.items) {
        if (mesh == nullptr || item.meshId != lastId) {
            lastId = item.meshId;
            mesh = meshes_->find(item.meshId);
        }
        if (mesh == nullptr || mesh->vertexPending || item.material >= scene.materials.size() ||
            item.indexOffset >= mesh->indexCount) {
            continue;
        }
        const std::size_t count = std::min<std::size_t>(item.indexCount, mesh->indexCount - item.indexOffset);
        if (count == 0) {
            continue;
        }
        const auto transform = static_cast<std::uint32_t>(mesh->transform < placements_.size() ? mesh->transform : 0);
        const Placement& placement = placements_[transform];
        const RenderMaterial& material = scene.materials[item.material];
        const bool castsShadow = material.lit && !material.transparent && mesh->castsShadow;
        // The light's view and what the shadow map stands for follow every layer shown, left out of
        // this frame or not: so a moving frame and one at rest of the same layers share their map.
        if (material.lit && !material.transparent) {
            const WorldBox world = transformed(mesh->bounds, placement.model);
            receiverBounds_.expand(world);
            if (castsShadow) {
                casterBounds_.expand(world);
                casters.add(item.meshId);
                casters.add(item.indexOffset);
                casters.add(count);
                casters.add(transform);
            }
        }
        if (mesh->sparseLevel < sparseBelow) {
            ++stats.sparseItems;
            continue;
        }
        PreparedItem prepared{transform,
                              item.material,
                              static_cast<std::uint32_t>(mesh->arena),
                              static_cast<GLsizei>(count),
                              (mesh->firstIndex + item.indexOffset) * sizeof(std::uint32_t),
                              static_cast<GLint>(mesh->firstVertex),
                              0.0f,
                              mesh->sparseLevel};
        if (castsShadow) {
            shadowCasters_.push_back(prepared);
        }
        if (outsideFrustum(placement.planes, mesh->bounds)) {
            ++stats.culledItems;
            continue;
        }
        ++stats.drawnItems;
        const glm::vec3 centre = mesh->bounds.isEmpty()
                                     ? glm::vec3(placement.model[3])
                                     : glm::vec3(placement.model * glm::vec4(mesh->bounds.center(), 1.0f));
        prepared.depth = glm::distance(centre, eye);
        if (material.transparent) {
            transparent_.push_back(prepared);
        } else if (material.lit) {
            litOpaque_.push_back(prepared);
        } else {
            unlitOpaque_.push_back(prepared);
        }
    }
    frame_.casters = casters.value();
    frame_.below = frame_.interactive ? keepWithinTriangleBudget(sparseBelow) : sparseBelow;
    // Opaque items by state, and nearest first within a state: the depth test then rejects what lies
    // behind before it is shaded (the stack of layers is drawn top down when seen from above).
    const auto byState = [](const PreparedItem& a, const PreparedItem& b) {
        if (a.transform != b.transform) {
            return a.transform < b.transform;
        }
        if (a.material != b.material) {
            return a.material < b.material;
        }
        return a.arena != b.arena ? a.arena < b.arena : a.depth < b.depth;
    };
    std::sort(litOpaque_.begin(), litOpaque_.end(), byState);
    std::sort(unlitOpaque_.begin(), unlitOpaque_.end(), byState);
    std::sort(shadowCasters_.begin(), shadowCasters_.end(), [](const PreparedItem& a, const PreparedItem& b) {
        return a.transform != b.transform ? a.transform < b.transform : a.arena < b.arena;
    });
    std::stable_sort(transparent_.begin(), transparent_.end(),
                     [](const PreparedItem& a, const PreparedItem& b) { return a.depth > b.depth; });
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
    const GLint bandUniform = pass == Pass::scene ? u_.bandDepth : depthBandDepth_;
    for (const PreparedItem& item : items) {
        const bool transformChanged = item.transform != transform;
        const bool materialChanged = pass == Pass::scene && item.material != material;
        // Layer meshes that may be left out stand for the layers left out below them; the others do not.
        const int itemBanded = item.sparseLevel != MeshInput::alwaysDrawn && below > 0 ? 1 : 0;
        if (transformChanged || materialChanged || item.arena != arena || itemBanded != banded) {
            flush();
        }
        const Placement& placement = placements_[item.transform];
        if (transformChanged) {
            transform = item.transform;
            if (pass == Pass::scene) {
                gl.glUniformMatrix4fv(u_.model, 1, GL_FALSE, glm::value_ptr(placement.model));
                gl.glUniformMatrix3fv(u_.normalMatrix, 1, GL_FALSE, glm::value_ptr(placement.normalMatrix));
                gl.glFrontFace(placement.mirrored ? GL_CW : GL_CCW);
            } else {
                const glm::mat4 lightFromMesh = frame_.lightFromWorld * placement.model;
                gl.glUniformMatrix4fv(depthLightFromMesh_, 1, GL_FALSE, glm::value_ptr(lightFromMesh));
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

// The shadow map's texture and frame buffer, made once, with the first frame that casts a shadow or
// when asked: a software renderer takes tens of milliseconds to make the texture.
void SceneRenderer::Impl::ensureShadowMap()
{
    if (shadowFramebuffer_) {
        return;
    }
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    shadowTexture_ = GLTexture::create(gl);
    gl.glBindTexture(GL_TEXTURE_2D, shadowTexture_.get());
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowMapSize, shadowMapSize, 0, GL_DEPTH_COMPONENT,
                    GL_UNSIGNED_INT, nullptr);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const std::array<GLfloat, 4> border{1.0f, 1.0f, 1.0f, 1.0f};
    gl.glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border.data());
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    shadowFramebuffer_ = GLFramebuffer::create(gl);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer_.get());
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_.get(), 0);
    gl.glDrawBuffer(GL_NONE);
    gl.glReadBuffer(GL_NONE);
    const GLenum status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        shadowFramebuffer_.reset();
        shadowTexture_.reset();
        throw GLRenderError(GLRenderError::Code::framebufferIncomplete, "shadow map");
    }
}

// Sets up the light's projection for this frame and chooses the casters the map draws: every layer on
// a hardware GPU, and on a software renderer only as many as its texels tell apart (four texels, the
// width of its soft edge), drawn as bands. Returns false when nothing casts a shadow.
bool SceneRenderer::Impl::prepareShadowMap(const RenderLight& light, glm::mat4& shadowMatrix, float& bias)
{
    if (shadowCasters_.empty() || casterBounds_.isEmpty()) {
        return false;
    }
    ensureShadowMap();
    const glm::vec3 toLight = glm::normalize(light.direction);
    const glm::vec3 centre = (casterBounds_.min + casterBounds_.max) * 0.5f;
    const float radius = std::max(glm::length(casterBounds_.max - casterBounds_.min) * 0.5f, 1e-4f);
    const glm::vec3 up = std::abs(toLight.y) > 0.99f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::mat4 lightView = glm::lookAt(centre + toLight * radius * 2.0f, centre, up);

    glm::vec3 low(std::numeric_limits<float>::max());
    glm::vec3 high(-std::numeric_limits<float>::max());
    for (const glm::vec3& corner : casterBounds_.corners()) {
        const glm::vec3 p = glm::vec3(lightView * glm::vec4(corner, 1.0f));
        low = glm::min(low, p);
        high = glm::max(high, p);
    }
    // Receivers behind the casters still need depths inside the map's range.
    for (const glm::vec3& corner : receiverBounds_.corners()) {
        const float z = (lightView * glm::vec4(corner, 1.0f)).z;
        low.z = std::min(low.z, z);
        high.z = std::max(high.z, z);
    }
    const glm::vec2 margin = (glm::vec2(high) - glm::vec2(low)) * 0.02f + glm::vec2(1e-5f);
    const float nearDistance = -high.z - radius * 0.01f;
    const float farDistance = -low.z + radius * 0.01f;
    const glm::mat4 lightProjection =
        glm::ortho(low.x - margin.x, high.x + margin.x, low.y - margin.y, high.y + margin.y, nearDistance, farDistance);
    frame_.lightFromWorld = lightProjection * lightView;
    const glm::mat4 toTexture =
        glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    shadowMatrix = toTexture * frame_.lightFromWorld;
    // Half a layer height (0.1 mm in a scene of metres) of constant bias, in the map's depth units,
    // scaled by the light's own bias.
    const float biasScale = std::isfinite(light.shadowDepthBias) ? std::max(light.shadowDepthBias, 0.0f) : 1.0f;
    bias = biasScale * 0.0001f / std::max(farDistance - nearDistance, 1e-6f);

    // What the map stands for: the light's view and every caster shown, whatever the level of detail.
    Fingerprint castersKey;
    castersKey.add(frame_.lightFromWorld);
    castersKey.add(meshes_->contentGeneration());
    for (const Placement& placement : placements_) {
        castersKey.add(placement.model);
    }
    castersKey.add(frame_.casters);
    frame_.shadowCasters = castersKey.value();
    if (frame_.interactive && shadowFingerprint_ != 0 && shadowCastersHeld_ == frame_.shadowCasters) {
        // A moving frame of the same layers (an orbit, a zoom) shades with the map held, drawn at rest
        // with more layers or by an earlier moving frame: it costs nothing to draw.
        frame_.shadowBelow = shadowBelowHeld_;
        frame_.shadowFingerprint = shadowFingerprint_;
        return true;
    }

    // The map draws the layers the frame keeps, or fewer when its texels are coarser than the frame's pixels.
    frame_.shadowBelow = frame_.below;
    const float pitch = placements_.empty()
                            ? 0.0f
                            : placements_.front().layerPitch * glm::length(glm::vec3(placements_.front().model[2]));
    if (software && levelOfDetail && pitch > 0.0f) {
        const glm::vec2 extent = glm::vec2(high) - glm::vec2(low) + margin * 2.0f;
        const float texel = std::max(extent.x, extent.y) / static_cast<float>(shadowMapSize);
        // The lookup blurs over four texels: layers finer than that soft edge cast the same shadow as bands.
        constexpr float softEdgeTexels = 4.0f;
        const float layersPerEdge = softEdgeTexels * texel / pitch;
        if (layersPerEdge >= 2.0f && std::isfinite(layersPerEdge)) {
            frame_.shadowBelow = std::max(frame_.shadowBelow, std::min(16, int(std::floor(std::log2(layersPerEdge)))));
        }
    }
    shadowDrawn_.clear();
    for (const PreparedItem& item : shadowCasters_) {
        if (item.sparseLevel >= frame_.shadowBelow) {
            shadowDrawn_.push_back(item);
        }
    }

    // The map depends on the light, the casters and their data, not on the camera: keep it while they stay.
    Fingerprint fingerprint;
    fingerprint.add(frame_.shadowCasters);
    fingerprint.add(frame_.shadowBelow);
    frame_.shadowFingerprint = fingerprint.value();
    if (frame_.shadowFingerprint != shadowFingerprint_) {
        // Drawn again in the frame's first stage; until that stage ends the map holds nothing known.
        shadowFingerprint_ = 0;
        frame_.stage = Stage::shadow;
        stats.shadowMapRedrawn = true;
    }
    return true;
}

void SceneRenderer::Impl::begin(const RenderScene& scene, const SceneCamera& camera, QSize size, GLuint framebuffer,
                                bool syncMeshes)
{
    stats = {};
    frame_ = {};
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
    place(scene, frame_.viewProjection);
    int below = sparseBelow(scene, camera, frame_.target.size, frame_.interactive);
    if (!syncMeshes) {
        // Only whole levels of what is resident: each kept layer then stands for the same number of
        // layers, and the bands close the walls.
        below = std::max(below, std::min(residentFrom(scene), static_cast<int>(MeshInput::alwaysDrawn)));
    }
    prepare(scene, frame_.eye, below);
    materials_ = scene.materials;
    convertMaterialColors(scene);
    // A new frame starts its slices cautiously: its first batches (the nearest layers, the biggest on the
    // screen) may cost far more an index than the last batches of the frame before.
    for (double& speed : sliceIndicesPerSecond_) {
        speed = std::max(speed / 8.0, 1e4);
    }
    frame_.stage = Stage::clear; // or the shadow map first, when gatherLights finds it must be drawn again
    frame_.lights = gatherLights(scene);
}

bool SceneRenderer::Impl::upload(const RenderScene& scene, std::chrono::milliseconds budget, RenderStats& uploadStats)
{
    // A list its maker counts is ordered once: the syncs that spread it over turns go on where the last
    // one stopped, so that each turn's bookkeeping follows what it uploads, not the length of the list.
    const bool sameList = scene.meshesRevision != 0 && scene.meshesRevision == uploadList_.revision &&
                          scene.meshes.data() == uploadList_.source && scene.meshes.size() == uploadList_.size;
    if (!sameList) {
        orderForUpload(scene.meshes);
        uploadList_ = {scene.meshesRevision, scene.meshes.data(), scene.meshes.size(), uploadList_.key + 1};
    }
    const auto start = std::chrono::steady_clock::now();
    // Half the budget at the measured speed, as a slice's batches: a dearer call overruns it by little.
    const double seconds = std::chrono::duration<double>(budget).count() * 0.5;
    const double bytes = std::max(uploadBytesPerSecond_ * seconds, 1.0);
    const std::size_t allowance =
        bytes < 1e18 ? static_cast<std::size_t>(bytes) : std::numeric_limits<std::size_t>::max();
    RenderStats synced;
    const bool complete = meshes_->sync(uploadOrder_, synced, allowance, uploadList_.key);
    if (complete || scene.meshesRevision == 0) {
        uploadOrder_.clear(); // holds copies of the scene's writers, and what they keep alive
        uploadList_.revision = 0;
    }
    const std::size_t uploaded = synced.uploadedVertexBytes + synced.uploadedIndexBytes;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (uploaded > 0 && elapsed > 1e-3) {
        // Slower at once, faster by at most double a call: the cost of a byte uploaded varies far less
        // than that of an index drawn, and the first guess is low.
        uploadBytesPerSecond_ =
            std::clamp(std::min(static_cast<double>(uploaded) / elapsed, uploadBytesPerSecond_ * 2.0), 1e6, 1e11);
    }
    uploadStats.addUploads(synced);
    uploadStats.glErrors += synced.glErrors;
    uploadStats.bufferArenas = synced.bufferArenas;
    uploadStats.residentMeshes = synced.residentMeshes;
    return complete;
}

// The meshes that are always drawn first, then the sparse levels from the sparsest: an interactive
// frame needs only the first few, and a stack's layers then arrive evenly from bottom to top.
void SceneRenderer::Impl::orderForUpload(std::span<const MeshInput> meshes)
{
    uploadOrder_.assign(meshes.begin(), meshes.end());
    std::stable_sort(uploadOrder_.begin(), uploadOrder_.end(),
                     [](const MeshInput& a, const MeshInput& b) { return a.sparseLevel > b.sparseLevel; });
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
        below = levelWithinTriangleBudget(indices, below);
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
    if (frame_.stage == Stage::shadow) {
        shadowFingerprint_ = 0; // drawn in part
    }
    frame_.stage = Stage::done;
}

std::span<const PreparedItem> SceneRenderer::Impl::stageItems(Stage stage) const
{
    switch (stage) {
    case Stage::shadow:
        return shadowDrawn_;
    case Stage::litOpaque:
        return litOpaque_;
    case Stage::unlitOpaque:
        return unlitOpaque_;
    case Stage::transparent:
        return transparent_;
    default:
        return {};
    }
}

// The next batch from where the frame stands: the rest of the items without a budget, else about as
// many indices as the renderer draws in half the budget at its measured speed. An item bigger than
// that alone is drawn a piece at a time, cut between triangles, so that no batch overruns a slice by
// much.
std::span<const PreparedItem> SceneRenderer::Impl::nextBatch(std::span<const PreparedItem> items, const Budget& budget)
{
    batch_.clear();
    std::size_t wanted = std::numeric_limits<std::size_t>::max();
    if (budget) {
        const double seconds = std::chrono::duration<double>(*budget).count() * 0.5;
        wanted = static_cast<std::size_t>(std::max(sliceSpeed() * seconds, 3000.0));
    }
    std::size_t indices = 0;
    std::size_t drawn = frame_.nextIndex;
    for (std::size_t k = frame_.next; k < items.size(); ++k, drawn = 0) {
        PreparedItem piece = items[k];
        piece.count -= static_cast<GLsizei>(drawn);
        piece.byteOffset += drawn * sizeof(std::uint32_t);
        const auto count = static_cast<std::size_t>(piece.count);
        if (indices + count > wanted) {
            if (batch_.empty()) {
                piece.count = static_cast<GLsizei>(std::max<std::size_t>(wanted / 3 * 3, 3));
                batch_.push_back(piece);
            }
            break;
        }
        batch_.push_back(piece);
        indices += count;
    }
    return batch_;
}

// Moves the frame past `indices` indices of `items`, from where it stood.
void SceneRenderer::Impl::passBatch(std::span<const PreparedItem> items, std::size_t indices)
{
    while (indices > 0 && frame_.next < items.size()) {
        const std::size_t rest = static_cast<std::size_t>(items[frame_.next].count) - frame_.nextIndex;
        if (indices < rest) {
            frame_.nextIndex += indices;
            return;
        }
        indices -= rest;
        ++frame_.next;
        frame_.nextIndex = 0;
    }
}

void SceneRenderer::Impl::useShadowPass()
{
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer_.get());
    gl.glViewport(0, 0, shadowMapSize, shadowMapSize);
    gl.glDisable(GL_FRAMEBUFFER_SRGB);
    gl.glDepthMask(GL_TRUE);
    if (frame_.next == 0 && frame_.nextIndex == 0) {
        gl.glClearDepth(1.0);
        gl.glClear(GL_DEPTH_BUFFER_BIT);
    }
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LESS);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_BLEND);
    gl.glEnable(GL_POLYGON_OFFSET_FILL);
    gl.glPolygonOffset(1.5f, 2.0f);
    gl.glUseProgram(depthProgram_.get());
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
    if (frame_.stage == Stage::done) {
        return true;
    }
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    const auto start = std::chrono::steady_clock::now();
    bool drawnThisCall = false; // a slice draws at least one batch, so that every frame ends
    bool passReady = false;     // the GL state of the stage is set for this call
    while (frame_.stage != Stage::done) {
        if (frame_.stage == Stage::clear) {
            clearTarget(frame_.target);
            frame_.stage = Stage::litOpaque;
            passReady = false;
            continue;
        }
        const std::span<const PreparedItem> items = stageItems(frame_.stage);
        if (frame_.next >= items.size()) {
            if (frame_.stage == Stage::shadow) {
                shadowFingerprint_ = frame_.shadowFingerprint;
                shadowCastersHeld_ = frame_.shadowCasters;
                shadowBelowHeld_ = frame_.shadowBelow;
                STRATAVUE_GL_CHECK(gl, "drawing the shadow map", stats.glErrors);
            }
            frame_.stage = static_cast<Stage>(static_cast<int>(frame_.stage) + 1);
            frame_.next = 0;
            frame_.nextIndex = 0;
            passReady = false;
            continue;
        }
        const std::span<const PreparedItem> batch = nextBatch(items, budget);
        std::size_t indices = 0;
        for (const PreparedItem& item : batch) {
            indices += static_cast<std::size_t>(item.count);
        }
        if (budget && drawnThisCall) {
            const auto expected = std::chrono::duration<double>(static_cast<double>(indices) / sliceSpeed());
            if (std::chrono::steady_clock::now() - start + expected > *budget) {
                break;
            }
        }
        if (!passReady) {
            if (frame_.stage == Stage::shadow) {
                useShadowPass();
            } else {
                useScenePass(frame_.stage);
            }
            passReady = true;
        }
        const auto batchStart = std::chrono::steady_clock::now();
        drawGroups(batch, frame_.stage == Stage::shadow ? Pass::shadow : Pass::scene);
        if (budget) {
            // The batch is done when the call returns, so that the slice keeps to its budget.
            gl.glFinish();
            const auto lastBatch = std::chrono::steady_clock::now() - batchStart;
            const double seconds = std::max(std::chrono::duration<double>(lastBatch).count(), 1e-4);
            // Slower at once, faster by at most half a batch: a dearer batch (bigger triangles, more
            // pixels) after cheap ones then overruns the budget by little.
            double& speed = sliceSpeed();
            speed = std::clamp(std::min(static_cast<double>(indices) / seconds, speed * 1.5), 1e4, 1e10);
        }
        passBatch(items, indices);
        drawnThisCall = true;
    }
    if (frame_.stage == Stage::done) {
        STRATAVUE_GL_CHECK(gl, "drawing the scene", stats.glErrors);
        if (frame_.target.framebuffer != frame_.framebuffer) {
            scaleUp(frame_.framebuffer, frame_.size);
        }
    }
    restoreState();
    return frame_.stage == Stage::done;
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
    if (samples == 0 && ensureReducedTarget(reduced)) {
        return {reducedFramebuffer_.get(), reduced};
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
    gl.glBindTexture(GL_TEXTURE_2D, shadowTexture_.get());
    gl.glUniform1i(u_.shadowMap, 1);
    STRATAVUE_GL_CHECK(gl, "setting up the scene pass", stats.glErrors);
}

void SceneRenderer::Impl::scaleUp(GLuint framebuffer, QSize size)
{
    QOpenGLFunctions_3_3_Core& gl = *gl_;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glViewport(0, 0, size.width(), size.height());
    // Filtered in linear light: the texture decodes its sRGB values, the framebuffer encodes them again.
    gl.glEnable(GL_FRAMEBUFFER_SRGB);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_CULL_FACE);
    gl.glDepthMask(GL_FALSE);
    gl.glUseProgram(scaleUpProgram_.get());
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, reducedColor_.get());
    gl.glUniform1i(gl.glGetUniformLocation(scaleUpProgram_.get(), "u_frame"), 0);
    gl.glBindVertexArray(emptyVertexArray_.get());
    gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
    STRATAVUE_GL_CHECK(gl, "scaling up the interactive frame", stats.glErrors);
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
