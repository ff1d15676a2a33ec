#pragma once

#include "GcodeRender/GL/ArenaBufferMaker.h"
#include "GcodeRender/GL/BufferRangeAllocator.h"
#include "GcodeRender/GL/GLObject.h"
#include "GcodeRender/GL/RenderScene.h"
#include "GcodeRender/GL/RenderStats.h"
#include "GcodeRender/GL/VertexWriteQueue.h"

#include <QOpenGLFunctions_3_3_Core>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace stratavue {

// Scene meshes held in a few large vertex and index buffers ("arenas"), each with its vertex array.
// Uploads a mesh's vertices or indices only when its change counters moved. Needs its context current.
// A new arena is sized to what the meshes waiting for room need (at most the given capacities, at least
// one mesh), its index part in proportion to its vertex part, so that little of it stays empty.
// The GPU keeps 16 bytes a vertex: the position, then the normal and the lower-edge mark packed as
// signed normalised 10-10-10-2 (GL_INT_2_10_10_10_REV: normal in x, y, z, the mark in w), half the
// meshes' own layout; meshes are packed as they are written.
// A sync within an allowance has the vertices of meshes with self-contained writers written on worker
// threads (VertexWriteQueue) and copies in, on later syncs, what they wrote: the thread that draws then
// spends its turns on copies only. Such a mesh is placed at once but is not resident until its vertices
// are in. Indices that come from a writer are written straight into the mapped index buffer, the meshes
// of a sync in parallel, within the sync's allowance as copied ones are. Such a sync also has the buffers of the arenas
// its meshes need made ahead on threads of their own (ArenaBufferMaker), where the platform allows: a mesh that waits
// for one waits for a later sync. A sync throws std::bad_alloc when memory runs out, its own or that of the workers
// writing vertices; the store's state is then unknown and it is to be let go.
class GpuMeshStore {
public:
    static constexpr std::size_t gpuVertexBytes = 16;

    // Where one resident mesh lives.
    struct Entry {
        std::size_t arena = 0;
        std::size_t firstVertex = 0;
        std::size_t vertexCount = 0;
        std::size_t firstIndex = 0;
        std::size_t indexCount = 0;
        std::uint64_t vertexRevision = 0;
        std::uint64_t indexRevision = 0;
        BoundingBox bounds;
        std::uint32_t transform = 0;
        bool castsShadow = true;
        std::uint8_t sparseLevel = MeshInput::alwaysDrawn;
        bool settled = false;
        std::uint64_t lastSeen = 0;    // the last sync that listed the mesh
        std::uint64_t lastSynced = 0;  // the last sync that brought it up to date
        bool vertexPending = false;    // its vertices are being written on a worker: not drawable yet
        std::uint64_t writeTicket = 0; // of the last write asked for it
    };

    // Threads that make arenas' buffers for a sync spread over turns, once the meshes waiting for room
    // need at least arenasMadeAheadFrom arenas of the usual capacity.
    static constexpr int arenaMakingThreads = 3;
    static constexpr std::size_t arenasMadeAheadFrom = 8;

    GpuMeshStore(QOpenGLFunctions_3_3_Core& gl, std::size_t arenaVertices, std::size_t arenaIndices);
    GpuMeshStore(const GpuMeshStore&) = delete;
    GpuMeshStore& operator=(const GpuMeshStore&) = delete;

    // Makes the resident meshes those of `meshes`: new ones uploaded, changed ones updated, absent ones freed.
    // With `byteAllowance`, stops before the mesh that would take the uploads past it (at least one mesh
    // is uploaded) and returns false: a later sync with the same list goes on from there; the vertices of
    // self-contained writers are then written on workers and copied in by later syncs. True once every
    // mesh of the list is up to date. Without an allowance every mesh is up to date when it returns.
    // A nonzero `listKey` vouches that a later sync given the same key has the same list, its meshes
    // unchanged: that sync goes on from the mesh where this one stopped and reads none before it, so that a
    // list of many meshes spread over many syncs is read about once in all, not once a sync.
    bool sync(std::span<const MeshInput> meshes, RenderStats& stats,
              std::size_t byteAllowance = std::numeric_limits<std::size_t>::max(), std::uint64_t listKey = 0);
    // The same, for a list held as pointers to meshes that stay valid during the call.
    bool sync(std::span<const MeshInput* const> meshes, RenderStats& stats,
              std::size_t byteAllowance = std::numeric_limits<std::size_t>::max(), std::uint64_t listKey = 0);
    const Entry* find(std::uint64_t id) const;
    // True when `mesh` is resident as it stands: a sync would upload nothing of it, and its vertices are in.
    bool isCurrent(const MeshInput& mesh) const;
    GLuint vertexArray(std::size_t arena) const { return arenas_[arena].vertexArray.get(); }
    std::size_t arenaCount() const { return arenas_.size(); }
    // How many arenas were made on other threads.
    std::size_t arenasMadeElsewhere() const;
    std::size_t meshCount() const { return entries_.size(); }
    // Bytes of all arenas' vertex and index buffers, used or not. (Uploads are counted in RenderStats
    // in the meshes' own layout, 32 bytes a vertex.)
    std::size_t heldBytes() const;
    // Grows whenever any resident data is written or freed.
    std::uint64_t contentGeneration() const { return contentGeneration_; }

private:
    struct Arena {
        GLBuffer vertexBuffer;
        GLBuffer indexBuffer;
        GLVertexArray vertexArray; // declared after the buffers it refers to, so deleted before them
        BufferRangeAllocator vertices;
        BufferRangeAllocator indices;
        bool adopted = false; // its buffers were made elsewhere, at no cost to the sync
    };

    enum class Placement { placed, failed, waiting };
    using EntryMap = std::unordered_map<std::uint64_t, Entry>;
    // What one sync has spent and gathered so far.
    struct SyncRun {
        SyncRun(RenderStats& runStats, bool spreadOverTurns, std::size_t byteAllowance)
            : stats(runStats), spread(spreadOverTurns), allowance(byteAllowance)
        {}
        RenderStats& stats;
        bool spread = false; // within an allowance: what self-contained writers write goes to the workers
        std::size_t allowance = 0;
        std::size_t spent = 0;
        bool complete = true;
        std::vector<std::pair<const Entry*, const MeshInput*>> written; // written here, in one batch
        std::vector<std::pair<const Entry*, const MeshInput*>> indexed; // indices written here, in one batch
        std::vector<VertexWriteQueue::Job> jobs;                        // written on the workers
    };
    enum class Step { next, stop };
    // Where a pass over one list stands: the syncs given its key go on from `next`.
    struct Pass {
        std::uint64_t key = 0;
        std::size_t meshCount = 0;
        std::size_t next = 0;
    };

    void beginPass(std::span<const MeshInput* const> meshes, std::uint64_t listKey, RenderStats& stats);
    Step syncMesh(const MeshInput& mesh, SyncRun& run);
    Placement placeMesh(EntryMap::iterator it, const MeshInput& mesh, bool inserted, SyncRun& run);
    void updateVertices(Entry& entry, const MeshInput& mesh, bool queued, SyncRun& run);
    void setPending(Entry& entry, bool pending);
    void erase(EntryMap::iterator& it, bool holdsRoom);
    // `spread`: a new arena may be waited for rather than made here.
    Placement place(Entry& entry, std::size_t vertexCount, std::size_t indexCount, bool spread, RenderStats& stats);
    // True when `mesh` is not placed yet, or not at its size.
    bool needsRoom(const MeshInput& mesh) const;
    // Whether a mesh of these counts must wait for an arena being made elsewhere.
    bool waitsForArena(std::size_t vertexCount, std::size_t indexCount) const;
    // Asks for the arenas the meshes waiting for room need, beyond the room there is and the arenas coming.
    void requestArenas();
    std::pair<std::size_t, std::size_t> newArenaCapacities(std::size_t vertexCount, std::size_t indexCount) const;
    std::size_t proportionalIndices(std::size_t vertices, double indicesPerVertex) const;
    void release(const Entry& entry);
    void createArena(std::size_t vertexCapacity, std::size_t indexCapacity, RenderStats& stats);
    // Makes an arena of buffers made elsewhere, as large as they are.
    void adoptArena(const ArenaBufferMaker::Buffers& buffers, RenderStats& stats);
    void bindArena(Arena& arena, RenderStats& stats);
    void uploadVertices(const Entry& entry, std::span<const std::byte> vertices, RenderStats& stats);
    enum class ArenaPart { vertices, indices };
    // Has `write(k, at)` fill mesh k of `pending` in the arenas' vertex or index buffer, in parallel
    // through one mapping per arena; the meshes of an arena whose mapping failed go to `fallback(k)`.
    void writeMapped(std::vector<std::pair<const Entry*, const MeshInput*>>& pending, ArenaPart part,
                     const std::function<void(std::size_t, std::byte*)>& write,
                     const std::function<void(std::size_t)>& fallback, RenderStats& stats);
    // Has the writers of `pending` fill their meshes' vertices in the buffers, in parallel.
    void writeVertices(std::vector<std::pair<const Entry*, const MeshInput*>>& pending, RenderStats& stats);
    // Uploads a mesh's own indices at once, or has them written in this sync's batch of writers.
    void updateIndices(const Entry& entry, const MeshInput& mesh, SyncRun& run);
    // Has the writers of `pending` fill their meshes' indices in the buffers, in parallel.
    void writeIndices(std::vector<std::pair<const Entry*, const MeshInput*>>& pending, RenderStats& stats);
    void uploadIndices(const Entry& entry, std::span<const std::uint32_t> indices, RenderStats& stats);
    // Bytes (in the meshes' own layout) the next sync must upload for `mesh` on the thread that draws;
    // 0 when it is up to date. Vertices written on workers (`queued`) cost nothing there.
    std::size_t uploadCost(const MeshInput& mesh, bool queued) const;
    // Copies in what the workers wrote, up to `allowance` bytes in the meshes' own layout (at least one
    // mesh when `atLeastOne`); returns the bytes copied.
    std::size_t takeWritten(std::size_t allowance, bool atLeastOne, RenderStats& stats);

    QOpenGLFunctions_3_3_Core& gl_;
    std::size_t arenaVertices_;
    std::size_t arenaIndices_;
    std::vector<Arena> arenas_;
    EntryMap entries_;
    std::uint64_t generation_ = 0;
    std::uint64_t contentGeneration_ = 0;
    std::size_t pendingVertices_ = 0; // of the meshes of the running sync still waiting for room
    std::size_t pendingIndices_ = 0;
    std::uint64_t lastTicket_ = 0;
    std::size_t pendingWrites_ = 0; // entries whose vertices are being written on the workers
    Pass pass_;
    bool arenaMakerTried_ = false;
    std::unique_ptr<ArenaBufferMaker> arenaMaker_; // made at the first spread sync, where the platform allows
    std::unique_ptr<VertexWriteQueue> writeQueue_; // made at its first job; last: stopped first
};

} // namespace stratavue
