/*
 * Copies a built layer's mesh out as vertices and indices. The counts size the buffers and the
 * write methods fill them; a layer that is not built counts zero and writes nothing.
 */
#include "GcodeRender/PrintJobScene.h"

namespace stratavue {

std::size_t SceneLayer::vertexCount() const
{
    return built ? built->order.size() * std::size_t(verticesPerSegment(built->quality)) : 0;
}

void SceneLayer::writeVertices(std::span<MeshVertex> out) const
{
    if (built) {
        // Works on a copy because the method is const. The quality must be the one the layer was
        // built with, or the vertices written would not match vertexCount().
        LayerMeshBuilder writer = builder;
        writer.quality = built->quality;
        writer.writeVertices(layer.segments, built->order, out);
    }
}

std::vector<MeshVertex> SceneLayer::vertices() const
{
    std::vector<MeshVertex> result(vertexCount());
    writeVertices(result);
    return result;
}

std::size_t SceneLayer::indexCount() const { return built ? built->indexCount() : 0; }

void SceneLayer::writeIndices(std::span<std::uint32_t> out) const
{
    if (built) {
        LayerPartitioner::writeIndices(layer.segments, built->quality, layoutFilter, layoutCut, out);
    }
}

std::vector<std::uint32_t> SceneLayer::indices() const
{
    std::vector<std::uint32_t> result(indexCount());
    writeIndices(result);
    return result;
}

} // namespace stratavue
