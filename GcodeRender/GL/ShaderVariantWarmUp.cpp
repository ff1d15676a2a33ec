#include "GcodeRender/GL/ShaderVariantWarmUp.h"

#include "GcodeRender/GL/RenderScene.h"
#include "GcodeRender/GL/RenderTarget.h"
#include "GcodeRender/GL/SceneCamera.h"
#include "GcodeRender/GL/SceneRenderer.h"

#include <glm/gtc/matrix_transform.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace stratavue {

namespace {

// A cube of unit half-size, four vertices a face so that each face has its own normal.
struct Cube {
    std::vector<RenderVertex> vertices;
    std::vector<std::uint32_t> indices;
};

Cube makeCube()
{
    Cube cube;
    const std::array<glm::vec3, 6> normals{glm::vec3(1, 0, 0),  glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0),
                                           glm::vec3(0, -1, 0), glm::vec3(0, 0, 1),  glm::vec3(0, 0, -1)};
    for (const glm::vec3& normal : normals) {
        const glm::vec3 side = glm::abs(normal.x) > 0.5f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
        const glm::vec3 up = glm::cross(normal, side);
        const auto first = static_cast<std::uint32_t>(cube.vertices.size());
        for (const glm::vec2 corner : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)}) {
            RenderVertex vertex;
            vertex.position = normal + corner.x * side + corner.y * up;
            vertex.lowerEdge = corner.y < 0.0f ? 1.0f : 0.0f;
            vertex.normal = normal;
            cube.vertices.push_back(vertex);
        }
        for (const std::uint32_t corner : {0u, 1u, 2u, 0u, 2u, 3u}) {
            cube.indices.push_back(first + corner);
        }
    }
    return cube;
}

// The cube drawn with every kind of material the views use, and once more as a plate that casts no shadow.
RenderScene warmUpScene(const Cube& cube)
{
    RenderScene scene;
    scene.transforms.push_back(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -1.5f, 0.0f)));
    const auto vertices = std::as_bytes(std::span(cube.vertices));
    MeshInput model;
    model.id = 1;
    model.vertexRevision = 1;
    model.indexRevision = 1;
    model.vertices = vertices;
    model.indices = cube.indices;
    model.bounds = BoundingBox{glm::vec3(-1.0f), glm::vec3(1.0f)};
    MeshInput plate = model;
    plate.id = 2;
    plate.transform = 1;
    plate.castsShadow = false;
    scene.meshes = {model, plate};
    RenderMaterial lit;
    RenderMaterial twoSided;
    twoSided.twoSided = true;
    RenderMaterial unlit;
    unlit.lit = false;
    RenderMaterial transparent;
    transparent.transparent = true;
    transparent.opacity = 0.5f;
    scene.materials = {lit, twoSided, unlit, transparent};
    const auto count = static_cast<std::uint32_t>(cube.indices.size());
    const std::uint32_t face = 6;
    scene.items = {
        {1, 0, 2 * face, 0}, {1, 2 * face, 2 * face, 1}, {1, 4 * face, count - 4 * face, 3}, {2, 0, count, 2}};
    RenderLight key;
    key.direction = glm::vec3(0.3f, 1.0f, 0.4f);
    key.intensity = 2800.0f;
    key.castsShadow = true;
    key.shadowMaximumDistance = 50.0f;
    RenderLight fill;
    fill.direction = glm::vec3(-0.5f, 0.5f, -0.2f);
    fill.intensity = 900.0f;
    scene.lights = {key, fill};
    scene.layerPitch = 0.05f;
    scene.framingDistance = 6.0f;
    return scene;
}

} // namespace

void drawEveryPassOnce(QOpenGLFunctions_3_3_Core& gl, SceneRenderer& renderer)
{
    const Cube cube = makeCube();
    const RenderScene scene = warmUpScene(cube);
    const SceneCamera camera = SceneCamera::threeQuarter(scene.cameraTarget, scene.framingDistance);
    // Wider and taller than one of a software renderer's 64-pixel tiles and no multiple of it, so that
    // both its whole-tile and its edge programs are made.
    const QSize size(96, 96);
    RenderTarget target(gl, size);
    RenderStats stats;
    // As a view's first target: cleared to its backdrop.
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.resolvedFramebuffer());
    gl.glDisable(GL_FRAMEBUFFER_SRGB);
    gl.glClearColor(scene.backdrop.r, scene.backdrop.g, scene.backdrop.b, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The moving picture, drawn small and scaled up.
    renderer.setInteractive(true);
    renderer.beginFrame(scene, camera, size, target.drawFramebuffer(false));
    renderer.finishFrame();
    target.resolve(stats, false);
    // The picture at rest, multisampled, then single-sampled beside the picture shown.
    renderer.setInteractive(false);
    renderer.beginFrame(scene, camera, size, target.drawFramebuffer(true));
    renderer.finishFrame();
    target.resolve(stats, true);
    renderer.beginFrame(scene, camera, size, target.stagingFramebuffer());
    renderer.finishFrame();
    target.copyStaging(stats);
    // Read back as a view reads its picture.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width() * size.height()));
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, target.resolvedFramebuffer());
    gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glReadPixels(0, 0, size.width(), size.height(), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.glFinish();
    // Its meshes freed, as a scene without them would.
    renderer.upload(RenderScene{}, std::chrono::milliseconds::max(), stats);
}

} // namespace stratavue
