#pragma once

#include "GcodeCore/BoundingBox.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace stratavue {

// One vertex as the GPU reads it: position at byte 0, normal at byte 16, stride 32.
struct MeshVertex {
    glm::vec3 position{0.0f};
    // 1 on the lower edge of a layer's segment, 0 elsewhere: a layer drawn as a band standing for the
    // layers below it moves these vertices down by the band's depth.
    float lowerEdge = 0.0f;
    glm::vec3 normal{0.0f};
    float padding1 = 0.0f;

    bool operator==(const MeshVertex&) const = default;
};

static_assert(sizeof(MeshVertex) == 32, "the vertex layout is 32 bytes");
static_assert(offsetof(MeshVertex, normal) == 16, "normals start at byte 16");

// A triangle mesh held on the CPU: vertices and unsigned 32-bit indices.
struct SceneMesh {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;

    bool operator==(const SceneMesh&) const = default;
};

// A contiguous range of a mesh's indices drawn as triangles with one material.
struct MeshPart {
    std::int64_t indexOffset = 0; // in indices
    std::int64_t indexCount = 0;
    int materialIndex = 0; // part n of a model uses its material n
    BoundingBox bounds;

    bool operator==(const MeshPart&) const = default;
};

} // namespace stratavue
