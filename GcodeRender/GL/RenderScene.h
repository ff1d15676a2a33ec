#pragma once

#include "GcodeCore/BoundingBox.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace stratavue {

// One vertex as the renderer reads it: position at byte 0, lower-edge mark at byte 12, normal at byte 16,
// stride 32.
struct RenderVertex {
    glm::vec3 position{0.0f};
    float lowerEdge = 0.0f; // 1: pulled down when the mesh is drawn as a band of several layers
    glm::vec3 normal{0.0f, 0.0f, 1.0f};
    float padding1 = 0.0f;

    bool operator==(const RenderVertex&) const = default;
};
static_assert(sizeof(RenderVertex) == 32, "the vertex layout is 32 bytes");
static_assert(offsetof(RenderVertex, normal) == 16, "normals start at byte 16");

// How drawn triangles look.
struct RenderMaterial {
    glm::vec3 baseColor{1.0f}; // sRGB red, green, blue
    float roughness = 0.75f;   // 0 mirror-like … 1 fully diffuse; metallic is always 0
    bool lit = true;           // false: the base colour as it stands, no lights, no shadow
    bool transparent = false;  // blended with `opacity` and drawn after every opaque item
    float opacity = 1.0f;
    bool twoSided = false; // both faces drawn, each shaded from the side that faces the eye

    bool operator==(const RenderMaterial&) const = default;
};

// A mesh of the scene: a stable identity, change counters and its CPU-side data. The renderer
// uploads vertices or indices again only when their counter differs from the one it uploaded.
// Vertices come either as bytes (`vertices`) or, for a source that keeps no copy of them, from
// `writeVertices`, which the renderer calls with memory of the GPU's buffer to fill; indices likewise
// from `indices` or `writeIndices`.
struct MeshInput {
    static constexpr std::size_t vertexStride = sizeof(RenderVertex);
    // Fills exactly writtenVertexCount × 32 bytes with RenderVertex records. May run on worker
    // threads, several meshes at once, while the frame is being prepared.
    using VertexWriter = std::function<void(std::span<std::byte>)>;
    // Fills exactly writtenIndexCount indices. May run on worker threads, several meshes at once, while
    // the frame is being prepared; never after the call that received it returned.
    using IndexWriter = std::function<void(std::span<std::uint32_t>)>;

    std::uint64_t id = 0;
    std::uint64_t vertexRevision = 0;
    std::uint64_t indexRevision = 0;
    std::span<const std::byte> vertices; // vertices laid out as RenderVertex, a multiple of 32 bytes
    VertexWriter writeVertices;          // when set, used instead of `vertices`
    std::size_t writtenVertexCount = 0;  // the number of vertices writeVertices writes
    // True when writeVertices holds only immutable data it shares (no reference into its source): a
    // renderer spreading its uploads over turns may then call it on a worker after the call that
    // received it returned, while the thread that draws goes on.
    bool writerIsSelfContained = false;
    std::span<const std::uint32_t>
        indices;                       // triangles, counted from the mesh's first vertex, each below the vertex count
    IndexWriter writeIndices;          // when set, used instead of `indices`
    std::size_t writtenIndexCount = 0; // the number of indices writeIndices writes
    BoundingBox bounds;                // in mesh coordinates; an empty box is never culled
    std::uint32_t transform = 0;       // position in RenderScene::transforms
    bool castsShadow = true;           // false for surfaces that never shade others (plate, ground)
    // For frames whose layers are finer than a pixel: a mesh of level l is left out when 2^(l+1) or more
    // of the scene's layers (RenderScene::layerPitch apart) share a pixel, so that every other layer,
    // then every fourth… goes first (the scene's owner chooses how, e.g. by the layers' heights);
    // alwaysDrawn never goes.
    static constexpr std::uint8_t alwaysDrawn = 255;
    std::uint8_t sparseLevel = alwaysDrawn;
    // True for a mesh its maker expects to stay as it is while others change (the layers well under
    // the one shown, while the shown one steps): a frame draws the lit opaque items of these first, so
    // that their picture can be kept and a later frame in which they stand the same draws only the rest.
    bool settled = false;

    std::size_t vertexCount() const { return writeVertices ? writtenVertexCount : vertices.size() / vertexStride; }
    std::size_t indexCount() const { return writeIndices ? writtenIndexCount : indices.size(); }
};

// A range of one mesh's indices drawn with one material.
struct DrawItem {
    std::uint64_t meshId = 0;
    std::uint32_t indexOffset = 0; // first index of the range, in indices
    std::uint32_t indexCount = 0;
    std::uint32_t material = 0; // position in RenderScene::materials

    bool operator==(const DrawItem&) const = default;
};

// A white directional light.
struct RenderLight {
    glm::vec3 direction{0.0f, 1.0f, 0.0f}; // world space, from the scene towards the light; normalised by the renderer
    float intensity = 0.0f;                // the lighting preset's intensity
    bool castsShadow = false;              // the first light that asks gets the shadow map
    float shadowMaximumDistance = 5.0f;    // surfaces farther than this from the eye (world units) are not shadowed
    float shadowDepthBias = 1.0f;          // multiplies the renderer's own depth bias against shadow acne

    bool operator==(const RenderLight&) const = default;
};

// Everything one frame draws. The spans of `meshes` must stay valid while the frame is rendered.
struct RenderScene {
    glm::vec4 backdrop{30.0f / 255.0f, 36.0f / 255.0f, 48.0f / 255.0f,
                       1.0f};                           // sRGB background; frames are opaque, alpha is ignored
    std::vector<glm::mat4> transforms{glm::mat4(1.0f)}; // mesh coordinates to world space (metres, y up)
    std::vector<MeshInput> meshes;
    // Nonzero when the scene's maker counts the changes of `meshes`: a scene of the same maker with the same
    // value has the same meshes, with the same revisions, levels and data. 0: unknown.
    std::uint64_t meshesRevision = 0;
    std::vector<RenderMaterial> materials;
    std::vector<DrawItem> items;
    std::vector<RenderLight> lights;
    float layerPitch = 0.0f;      // world distance between consecutive layers of a stack; 0 for none
    glm::vec3 cameraTarget{0.0f}; // world point a default view looks at
    float framingDistance = 1.0f; // how far a default view stands from it
};

} // namespace stratavue
