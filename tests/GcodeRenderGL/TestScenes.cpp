/*
 * Gives the renderer's tests an off-screen renderer, small meshes, materials and pixel measures.
 * Shapes grow in a MeshData: quadMesh makes one face, boxMesh joins six through append, and
 * appendPrism adds a bar to a mesh already begun. meshInput and wholeMesh then describe that mesh
 * to a scene and need the same id, which ties the item to its mesh. After a render, project finds
 * the pixel of a world point and channelDistance compares it with a colour.
 */
#include "TestScenes.h"

#include "GcodeRender/GL/GLRenderError.h"
#include "tests/support/OpenGLTest.h"

#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace stratavue::test {

// The renderer's tests draw through its off-screen renderer: this program can draw when one can be
// made. Asked once, as each renderer costs a context.
bool canDrawWithOpenGL()
{
    static const bool available = makeOffscreen({2, 2}) != nullptr;
    return available;
}

std::unique_ptr<OffscreenRenderer> makeOffscreen(QSize size)
{
    ensureApplication();
    try {
        return std::make_unique<OffscreenRenderer>(size);
    } catch (const GLRenderError& error) {
        // Only a missing OpenGL becomes null, which callers can test for. Any other error goes on,
        // so that a broken renderer is not taken for a machine that cannot draw.
        if (error.code() == GLRenderError::Code::openGLUnavailable) {
            return nullptr;
        }
        throw;
    }
}

void saveArtifact(const QImage& image, const std::string& name)
{
    const QString directory = QString::fromUtf8(STRATAVUE_ARTIFACTS_DIR "/GcodeRenderGL");
    QDir().mkpath(directory);
    // A picture that cannot be written fails the test but lets it run on.
    EXPECT_TRUE(image.save(directory + QStringLiteral("/") + QString::fromStdString(name) + QStringLiteral(".png")));
}

MeshData boxMesh(glm::vec3 min, glm::vec3 max)
{
    const glm::vec3 centre = (min + max) * 0.5f;
    const glm::vec3 half = (max - min) * 0.5f;
    struct Face {
        glm::vec3 normal, u, v;
    };
    // In each row u × v equals the normal, so quadMesh derives the outward side by itself.
    // Swapping u and v would turn that face inwards.
    const Face faces[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    MeshData mesh;
    for (const Face& face : faces) {
        MeshData quad = quadMesh(centre + face.normal * half, face.u * half, face.v * half);
        append(mesh, quad);
    }
    return mesh;
}

// u and v are half edges, so the quad spans twice their length. They must be neither zero nor
// parallel, or the normal cannot be normalised.
MeshData quadMesh(glm::vec3 centre, glm::vec3 u, glm::vec3 v)
{
    const glm::vec3 normal = glm::normalize(glm::cross(u, v));
    MeshData mesh;
    const glm::vec2 corners[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const glm::vec2& c : corners) {
        RenderVertex vertex;
        vertex.position = centre + c.x * u + c.y * v;
        vertex.normal = normal;
        mesh.vertices.push_back(vertex);
        mesh.bounds.expand(vertex.position);
    }
    mesh.indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

void append(MeshData& mesh, const MeshData& other)
{
    // Taken before the vertices go in: after a mesh of 4 vertices, index 2 of the other becomes 6.
    // The other mesh must not be this one, as its vectors are read while these grow.
    const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
    mesh.vertices.insert(mesh.vertices.end(), other.vertices.begin(), other.vertices.end());
    for (std::uint32_t index : other.indices) {
        mesh.indices.push_back(base + index);
    }
    if (!other.bounds.isEmpty()) {
        mesh.bounds.expand(other.bounds.min);
        mesh.bounds.expand(other.bounds.max);
    }
}

// The cross section is a diamond, its corners half a width or half a height from the axis. Both
// ends stay open, so each prism adds 8 vertices and 24 indices; the studio scene's draw ranges
// count on that, with four walls in 0 to 95 and the travel from 96. Start and end must differ, or
// there is no direction.
void appendPrism(MeshData& mesh, glm::vec3 start, glm::vec3 end, float width, float height)
{
    const glm::vec3 dir = glm::normalize(end - start);
    const float h = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    // The direction turned a quarter in the XY plane. A vertical prism has no horizontal part to
    // turn, and dividing by h would fail, so it takes the x axis.
    const glm::vec3 side = h > 1e-5f ? glm::vec3(-dir.y / h, dir.x / h, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
    const glm::vec3 up = glm::cross(side, dir);
    const glm::vec3 d[4] = {side * (width * 0.5f), up * (height * 0.5f), -side * (width * 0.5f), -up * (height * 0.5f)};
    const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
    for (const glm::vec3& end0 : {start, end}) {
        for (const glm::vec3& offset : d) {
            RenderVertex vertex;
            vertex.position = end0 + offset;
            vertex.normal = glm::normalize(offset);
            mesh.vertices.push_back(vertex);
            mesh.bounds.expand(vertex.position);
        }
    }
    for (std::uint32_t k = 0; k < 4; ++k) {
        const std::uint32_t next = (k + 1) % 4;
        for (std::uint32_t index : {k, next, 4 + next, k, 4 + next, 4 + k}) {
            mesh.indices.push_back(base + index);
        }
    }
}

MeshInput meshInput(const MeshData& mesh, std::uint64_t id, std::uint64_t revision)
{
    MeshInput input;
    input.id = id;
    input.vertexRevision = revision;
    input.indexRevision = revision;
    // as_bytes views the mesh's own storage without copying, so the mesh must outlive the input
    // and keep its vertices where they are.
    input.vertices = std::as_bytes(std::span(mesh.vertices));
    input.indices = mesh.indices;
    input.bounds = mesh.bounds;
    return input;
}

DrawItem wholeMesh(const MeshData& mesh, std::uint64_t id, std::uint32_t material)
{
    return {id, 0, static_cast<std::uint32_t>(mesh.indices.size()), material};
}

RenderMaterial unlit(int red, int green, int blue, float opacity)
{
    RenderMaterial material;
    material.baseColor = {red / 255.0f, green / 255.0f, blue / 255.0f};
    material.lit = false;
    // Blending follows from the opacity: 0.35 is transparent, 1 is opaque.
    material.transparent = opacity < 1.0f;
    material.opacity = opacity;
    return material;
}

RenderMaterial lit(int red, int green, int blue, float roughness)
{
    RenderMaterial material;
    material.baseColor = {red / 255.0f, green / 255.0f, blue / 255.0f};
    material.roughness = roughness;
    return material;
}

QPoint project(const SceneCamera& camera, QSize size, glm::vec3 world)
{
    const float aspect = static_cast<float>(size.width()) / static_cast<float>(size.height());
    const glm::vec4 clip = camera.projectionMatrix(aspect) * camera.viewMatrix() * glm::vec4(world, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    // Image rows run downwards, so y is flipped: the centre of a 320 × 240 view lands on (160,
    // 120). Nothing is clamped, and a point on the right edge gives column 320, one past the last.
    return {static_cast<int>((ndc.x * 0.5f + 0.5f) * static_cast<float>(size.width())),
            static_cast<int>((0.5f - ndc.y * 0.5f) * static_cast<float>(size.height()))};
}

int channelDistance(QRgb pixel, QColor color)
{
    // The largest difference of the three, alpha ignored: (43, 46, 51) against (30, 36, 48) gives
    // 13.
    return std::max({std::abs(qRed(pixel) - color.red()), std::abs(qGreen(pixel) - color.green()),
                     std::abs(qBlue(pixel) - color.blue())});
}

int countDiffering(const QImage& image, QColor color, int tolerance)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // A pixel exactly at the tolerance still counts as equal.
            if (channelDistance(image.pixel(x, y), color) > tolerance) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace stratavue::test
