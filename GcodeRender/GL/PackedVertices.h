#pragma once

#include "GcodeRender/GL/RenderScene.h"

#include <cstddef>
#include <span>

namespace stratavue {

// The GPU keeps 16 bytes a vertex: the position, then the normal and the lower-edge mark packed as
// signed normalised 10-10-10-2 (normal in x, y, z, the mark in w), half of RenderVertex.
inline constexpr std::size_t packedVertexBytes = 16;

// RenderVertex records into packed ones at `out` (room for vertices.size() / 32 of them). Pure.
void packVertices(std::span<const std::byte> vertices, std::byte* out);
// Has `writer` fill `vertexCount` RenderVertex records a block at a time and packs them into `out`.
// Callable from any thread, several at once.
void writePackedVertices(const MeshInput::VertexWriter& writer, std::size_t vertexCount, std::byte* out);

} // namespace stratavue
