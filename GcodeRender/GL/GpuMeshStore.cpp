#include "GcodeRender/GL/GpuMeshStore.h"

#include "GcodeRender/GL/GLCheck.h"

#include <algorithm>

namespace stratavue {

GpuMeshStore::GpuMeshStore(QOpenGLFunctions_3_3_Core& gl, std::size_t arenaVertices, std::size_t arenaIndices)
    : gl_(gl), arenaVertices_(arenaVertices), arenaIndices_(arenaIndices) {}

GpuMeshStore::~GpuMeshStore() {
    for (Arena& arena : arenas_) {
        gl_.glDeleteVertexArrays(1, &arena.vertexArray);
        gl_.glDeleteBuffers(1, &arena.vertexBuffer);
        gl_.glDeleteBuffers(1, &arena.indexBuffer);
    }
}

const GpuMeshStore::Entry* GpuMeshStore::find(std::uint64_t id) const {
    const auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

void GpuMeshStore::sync(std::span<const MeshInput> meshes, RenderStats& stats) {
    ++generation_;
    // Free the meshes no longer listed first, so that new ones can take their place.
    for (const MeshInput& mesh : meshes) {
        if (auto it = entries_.find(mesh.id); it != entries_.end()) {
            it->second.lastSeen = generation_;
        }
    }
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.lastSeen != generation_) {
            release(it->second);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    for (const MeshInput& mesh : meshes) {
        auto [it, inserted] = entries_.try_emplace(mesh.id);
        Entry& entry = it->second;
        if (entry.lastSynced == generation_) {
            continue;  // a repeated identity: the first description wins
        }
        entry.lastSeen = generation_;
        entry.lastSynced = generation_;
        entry.bounds = mesh.bounds;
        entry.castsShadow = mesh.castsShadow;
        entry.transform = mesh.transform;
        const std::size_t vertexCount = mesh.vertexCount();
        const auto vertices = mesh.vertices.first(vertexCount * MeshInput::vertexStride);
        const bool resized = inserted || entry.vertexCount != vertexCount || entry.indexCount != mesh.indices.size();
        if (resized) {
            if (!inserted) {
                release(entry);
            }
            if (!place(entry, vertexCount, mesh.indices.size(), stats)) {
                entries_.erase(it);
                continue;
            }
            uploadVertices(entry, vertices, stats);
            uploadIndices(entry, mesh.indices, stats);
        } else {
            if (entry.vertexRevision != mesh.vertexRevision) {
                uploadVertices(entry, vertices, stats);
            }
            if (entry.indexRevision != mesh.indexRevision) {
                uploadIndices(entry, mesh.indices, stats);
            }
        }
        entry.vertexRevision = mesh.vertexRevision;
        entry.indexRevision = mesh.indexRevision;
    }
    stats.bufferArenas = arenas_.size();
    stats.residentMeshes = entries_.size();
}

bool GpuMeshStore::place(Entry& entry, std::size_t vertexCount, std::size_t indexCount, RenderStats& stats) {
    entry.vertexCount = vertexCount;
    entry.indexCount = indexCount;
    for (std::size_t a = 0; a < arenas_.size(); ++a) {
        Arena& arena = arenas_[a];
        const auto firstVertex = arena.vertices.allocate(vertexCount);
        if (!firstVertex) {
            continue;
        }
        const auto firstIndex = arena.indices.allocate(indexCount);
        if (!firstIndex) {
            arena.vertices.release(*firstVertex, vertexCount);
            continue;
        }
        entry.arena = a;
        entry.firstVertex = *firstVertex;
        entry.firstIndex = *firstIndex;
        return true;
    }
    createArena(std::max(arenaVertices_, vertexCount), std::max(arenaIndices_, indexCount), stats);
    Arena& arena = arenas_.back();
    const auto firstVertex = arena.vertices.allocate(vertexCount);
    const auto firstIndex = arena.indices.allocate(indexCount);
    if (!firstVertex || !firstIndex) {
        return false;
    }
    entry.arena = arenas_.size() - 1;
    entry.firstVertex = *firstVertex;
    entry.firstIndex = *firstIndex;
    return true;
}

void GpuMeshStore::release(const Entry& entry) {
    ++contentGeneration_;
    Arena& arena = arenas_[entry.arena];
    arena.vertices.release(entry.firstVertex, entry.vertexCount);
    arena.indices.release(entry.firstIndex, entry.indexCount);
}

void GpuMeshStore::createArena(std::size_t vertexCapacity, std::size_t indexCapacity, RenderStats& stats) {
    Arena arena{0, 0, 0, BufferRangeAllocator(vertexCapacity), BufferRangeAllocator(indexCapacity)};
    gl_.glGenVertexArrays(1, &arena.vertexArray);
    gl_.glGenBuffers(1, &arena.vertexBuffer);
    gl_.glGenBuffers(1, &arena.indexBuffer);
    gl_.glBindVertexArray(arena.vertexArray);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, arena.vertexBuffer);
    gl_.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCapacity * sizeof(RenderVertex)), nullptr,
                     GL_DYNAMIC_DRAW);
    gl_.glEnableVertexAttribArray(0);
    gl_.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(RenderVertex),
                              reinterpret_cast<const void*>(offsetof(RenderVertex, position)));
    gl_.glEnableVertexAttribArray(1);
    gl_.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(RenderVertex),
                              reinterpret_cast<const void*>(offsetof(RenderVertex, normal)));
    gl_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, arena.indexBuffer);
    gl_.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCapacity * sizeof(std::uint32_t)),
                     nullptr, GL_DYNAMIC_DRAW);
    gl_.glBindVertexArray(0);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, 0);
    STRATAVUE_GL_CHECK(gl_, "creating a mesh buffer", stats.glErrors);
    arenas_.push_back(std::move(arena));
}

void GpuMeshStore::uploadVertices(const Entry& entry, std::span<const std::byte> vertices, RenderStats& stats) {
    if (vertices.empty()) {
        return;
    }
    gl_.glBindBuffer(GL_COPY_WRITE_BUFFER, arenas_[entry.arena].vertexBuffer);
    gl_.glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(entry.firstVertex * MeshInput::vertexStride),
                        static_cast<GLsizeiptr>(vertices.size_bytes()), vertices.data());
    gl_.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    STRATAVUE_GL_CHECK(gl_, "uploading vertices", stats.glErrors);
    ++contentGeneration_;
    stats.uploadedVertexBytes += vertices.size_bytes();
}

void GpuMeshStore::uploadIndices(const Entry& entry, std::span<const std::uint32_t> indices, RenderStats& stats) {
    if (indices.empty()) {
        return;
    }
    gl_.glBindBuffer(GL_COPY_WRITE_BUFFER, arenas_[entry.arena].indexBuffer);
    gl_.glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(entry.firstIndex * sizeof(std::uint32_t)),
                        static_cast<GLsizeiptr>(indices.size_bytes()), indices.data());
    gl_.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    STRATAVUE_GL_CHECK(gl_, "uploading indices", stats.glErrors);
    ++contentGeneration_;
    stats.uploadedIndexBytes += indices.size_bytes();
}

}  // namespace stratavue
