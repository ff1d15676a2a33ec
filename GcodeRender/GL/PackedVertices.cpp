/*
 * Shrinks vertices for the GPU: a writer fills a scratch buffer owned by the calling thread, and
 * each record then goes out with its position unchanged and its normal and mark folded into one
 * 32-bit word.
 */
#include "GcodeRender/GL/PackedVertices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace stratavue {

namespace {

// Scales to -511…511 and keeps the low ten bits of the two's complement: 1 gives 0x1FF, -1 gives
// 0x201. NaN and infinities become 0, since lround has no defined result for them.
std::uint32_t packSigned10(float value)
{
    const float clamped = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(clamped * 511.0f))) & 0x3FFu;
}

} // namespace

void packVertices(std::span<const std::byte> vertices, std::byte* out)
{
    const std::size_t count = vertices.size() / sizeof(RenderVertex);
    for (std::size_t i = 0; i < count; ++i) {
        RenderVertex v;
        std::memcpy(&v, vertices.data() + i * sizeof(RenderVertex), sizeof(RenderVertex));
        const std::uint32_t edge = v.lowerEdge > 0.5f ? 1u : 0u;
        const std::uint32_t packed =
            packSigned10(v.normal.x) | packSigned10(v.normal.y) << 10 | packSigned10(v.normal.z) << 20 | edge << 30;
        std::memcpy(out + i * packedVertexBytes, &v.position, sizeof(glm::vec3));
        std::memcpy(out + i * packedVertexBytes + sizeof(glm::vec3), &packed, sizeof(packed));
    }
}

void writePackedVertices(const MeshInput::VertexWriter& writer, std::size_t vertexCount, std::byte* out)
{
    thread_local std::vector<RenderVertex> scratch;
    // Records of the last mesh may still be here, so the writer must fill the whole span.
    scratch.resize(vertexCount);
    const std::span<std::byte> bytes(reinterpret_cast<std::byte*>(scratch.data()), vertexCount * sizeof(RenderVertex));
    writer(bytes);
    packVertices(bytes, out);
    if (scratch.capacity() > (std::size_t{1} << 16)) {
        // A rare huge mesh does not keep its scratch for the thread's life.
        std::vector<RenderVertex>().swap(scratch);
    }
}

} // namespace stratavue
