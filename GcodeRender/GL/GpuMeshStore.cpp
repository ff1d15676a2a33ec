// oneTBB before Qt: Qt defines `emit`, a name TBB uses.
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "GcodeRender/GL/GpuMeshStore.h"

#include "GcodeRender/GL/GLCheck.h"
#include "GcodeRender/GL/PackedVertices.h"

#include <QOpenGLContext>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace stratavue {

namespace {

constexpr std::size_t packedStride = GpuMeshStore::gpuVertexBytes;
static_assert(packedStride == packedVertexBytes);

} // namespace

GpuMeshStore::GpuMeshStore(QOpenGLFunctions_3_3_Core& gl, std::size_t arenaVertices, std::size_t arenaIndices)
    : gl_(gl), arenaVertices_(arenaVertices), arenaIndices_(arenaIndices)
{}

const GpuMeshStore::Entry* GpuMeshStore::find(std::uint64_t id) const
{
    const auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

bool GpuMeshStore::isCurrent(const MeshInput& mesh) const
{
    const Entry* entry = find(mesh.id);
    return entry != nullptr && entry->vertexCount == mesh.vertexCount() && entry->indexCount == mesh.indexCount() &&
           entry->vertexRevision == mesh.vertexRevision && entry->indexRevision == mesh.indexRevision &&
           !entry->vertexPending;
}

std::size_t GpuMeshStore::heldBytes() const
{
    std::size_t bytes = 0;
    for (const Arena& arena : arenas_) {
        bytes += arena.vertices.capacity() * packedStride + arena.indices.capacity() * sizeof(std::uint32_t);
    }
    return bytes;
}

std::size_t GpuMeshStore::uploadCost(const MeshInput& mesh, bool queued) const
{
    const std::size_t vertexBytes = queued ? 0 : mesh.vertexCount() * sizeof(RenderVertex);
    const std::size_t indexBytes = mesh.indexCount() * sizeof(std::uint32_t);
    const auto it = entries_.find(mesh.id);
    if (it == entries_.end() || it->second.vertexCount != mesh.vertexCount() ||
        it->second.indexCount != mesh.indexCount()) {
        return vertexBytes + indexBytes;
    }
    const Entry& entry = it->second;
    if (entry.lastSynced == generation_) {
        return 0; // a repeated identity
    }
    return (entry.vertexRevision != mesh.vertexRevision ? vertexBytes : 0) +
           (entry.indexRevision != mesh.indexRevision ? indexBytes : 0);
}

bool GpuMeshStore::sync(std::span<const MeshInput> meshes, RenderStats& stats, std::size_t byteAllowance,
                        std::uint64_t listKey)
{
    std::vector<const MeshInput*> list(meshes.size());
    std::transform(meshes.begin(), meshes.end(), list.begin(), [](const MeshInput& mesh) { return &mesh; });
    return sync(std::span<const MeshInput* const>(list), stats, byteAllowance, listKey);
}

bool GpuMeshStore::sync(std::span<const MeshInput* const> meshes, RenderStats& stats, std::size_t byteAllowance,
                        std::uint64_t listKey)
{
    SyncRun run{stats, byteAllowance != std::numeric_limits<std::size_t>::max(), byteAllowance};
    const bool resumed = listKey != 0 && listKey == pass_.key && meshes.size() == pass_.meshCount;
    if (!resumed) {
        beginPass(meshes, listKey, stats);
    }
    // What the workers wrote first, with half the allowance: the earliest meshes asked for (those a
    // moving picture draws) become resident first, and the rest leaves room to keep the workers busy.
    run.spent = run.spread ? takeWritten(byteAllowance / 2, false, stats) : 0;
    if (run.spread) {
        requestArenas();
    }
    std::size_t next = pass_.next;
    for (; next < meshes.size(); ++next) {
        ++stats.meshesRead;
        if (syncMesh(*meshes[next], run) == Step::stop) {
            run.complete = false; // the rest on a later sync
            break;
        }
    }
    pass_.next = next;
    writeVertices(run.written, stats);
    writeIndices(run.indexed, stats);
    if (!run.jobs.empty()) {
        if (writeQueue_ == nullptr) {
            writeQueue_ = std::make_unique<VertexWriteQueue>();
        }
        writeQueue_->push(std::move(run.jobs));
    }
    if (run.spread) {
        takeWritten(byteAllowance - std::min(byteAllowance, run.spent), run.spent == 0, stats);
        run.complete = run.complete && pendingWrites_ == 0;
    }
    stats.bufferArenas = arenas_.size();
    stats.residentMeshes = entries_.size();
    return run.complete;
}

// A pass over a new list: the meshes no longer listed freed first, so that new ones can take their
// place, and what those that need room will take counted, so that a new arena is no larger than they need.
void GpuMeshStore::beginPass(std::span<const MeshInput* const> meshes, std::uint64_t listKey, RenderStats& stats)
{
    ++generation_;
    stats.meshesRead += meshes.size();
    pass_ = {listKey, meshes.size(), 0};
    for (const MeshInput* mesh : meshes) {
        if (auto it = entries_.find(mesh->id); it != entries_.end()) {
            it->second.lastSeen = generation_;
        }
    }
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.lastSeen != generation_) {
            erase(it, true);
        } else {
            ++it;
        }
    }
    pendingVertices_ = 0;
    pendingIndices_ = 0;
    for (const MeshInput* mesh : meshes) {
        if (needsRoom(*mesh)) {
            pendingVertices_ += mesh->vertexCount();
            pendingIndices_ += mesh->indexCount();
        }
    }
}

// Brings one mesh up to date, within what is left of the allowance; stop when it must wait for a later sync.
GpuMeshStore::Step GpuMeshStore::syncMesh(const MeshInput& mesh, SyncRun& run)
{
    // A mesh whose writing fits what is left of the allowance is written here, at once; the others'
    // vertices go to the workers.
    const std::size_t left = run.allowance - std::min(run.allowance, run.spent);
    std::size_t cost = uploadCost(mesh, false);
    const bool queued = run.spread && mesh.writeVertices && mesh.writerIsSelfContained && cost > left;
    if (queued) {
        cost = uploadCost(mesh, true);
    }
    if (cost > 0 && run.spent > 0 && cost > left) {
        return Step::stop;
    }
    if (run.spread && needsRoom(mesh) && waitsForArena(mesh.vertexCount(), mesh.indexCount())) {
        return Step::stop; // its arena is being made
    }
    run.spent += cost;
    auto [it, inserted] = entries_.try_emplace(mesh.id);
    Entry& entry = it->second;
    if (entry.lastSynced == generation_) {
        return Step::next; // a repeated identity: the first description wins
    }
    entry.lastSeen = generation_;
    entry.lastSynced = generation_;
    entry.bounds = mesh.bounds;
    entry.castsShadow = mesh.castsShadow;
    entry.sparseLevel = mesh.sparseLevel;
    entry.settled = mesh.settled;
    entry.transform = mesh.transform;
    // A write left to the workers is done here instead when this sync must leave everything resident.
    bool newVertices = entry.vertexRevision != mesh.vertexRevision || (entry.vertexPending && !run.spread);
    bool newIndices = entry.indexRevision != mesh.indexRevision;
    if (inserted || entry.vertexCount != mesh.vertexCount() || entry.indexCount != mesh.indexCount()) {
        const Placement placement = placeMesh(it, mesh, inserted, run);
        if (placement == Placement::waiting) {
            return Step::stop;
        }
        if (placement == Placement::failed) {
            return Step::next;
        }
        newVertices = true;
        newIndices = true;
    }
    if (newVertices) {
        updateVertices(entry, mesh, queued, run);
    }
    if (newIndices) {
        updateIndices(entry, mesh, run);
    }
    entry.vertexRevision = mesh.vertexRevision;
    entry.indexRevision = mesh.indexRevision;
    return Step::next;
}

// Gives a new or resized mesh its room; an entry that gets none is dropped.
GpuMeshStore::Placement GpuMeshStore::placeMesh(EntryMap::iterator it, const MeshInput& mesh, bool inserted,
                                                SyncRun& run)
{
    Entry& entry = it->second;
    const std::size_t vertexCount = mesh.vertexCount();
    if (!inserted) {
        release(entry);
    }
    pendingVertices_ -= std::min(pendingVertices_, vertexCount);
    pendingIndices_ -= std::min(pendingIndices_, mesh.indexCount());
    const std::size_t arenasBefore = arenas_.size();
    const Placement placement = place(entry, vertexCount, mesh.indexCount(), run.spread, run.stats);
    if (placement != Placement::placed) {
        if (placement == Placement::waiting) {
            // Counted again when a later sync of the pass comes back to it.
            pendingVertices_ += vertexCount;
            pendingIndices_ += mesh.indexCount();
        }
        erase(it, false); // its old room was given back above
        return placement;
    }
    if (arenas_.size() != arenasBefore && !arenas_.back().adopted) {
        // A software renderer clears a new arena as it makes it, at about the cost of uploading as many
        // bytes: that counts against the allowance.
        run.spent += arenas_.back().vertices.capacity() * packedStride +
                     arenas_.back().indices.capacity() * sizeof(std::uint32_t);
    }
    return Placement::placed;
}

// Writes a mesh's new vertices: on the workers when `queued`, here otherwise (in this sync's batch of
// writers, or uploaded from the mesh's own vertices).
void GpuMeshStore::updateVertices(Entry& entry, const MeshInput& mesh, bool queued, SyncRun& run)
{
    const std::size_t vertexCount = mesh.vertexCount();
    // A new ticket: whatever a worker still writes for an earlier version is dropped when it comes.
    entry.writeTicket = ++lastTicket_;
    setPending(entry, queued && vertexCount > 0);
    if (entry.vertexPending) {
        run.jobs.push_back({mesh.id, entry.writeTicket, vertexCount, mesh.writeVertices});
    } else if (mesh.writeVertices) {
        run.written.emplace_back(&entry, &mesh);
    } else {
        uploadVertices(entry, mesh.vertices.first(vertexCount * MeshInput::vertexStride), run.stats);
    }
}

void GpuMeshStore::setPending(Entry& entry, bool pending)
{
    if (entry.vertexPending != pending) {
        entry.vertexPending = pending;
        pending ? ++pendingWrites_ : --pendingWrites_;
    }
}

// Drops an entry, giving its room back when it `holdsRoom`.
void GpuMeshStore::erase(EntryMap::iterator& it, bool holdsRoom)
{
    setPending(it->second, false);
    if (holdsRoom) {
        release(it->second);
    }
    it = entries_.erase(it);
}

std::size_t GpuMeshStore::takeWritten(std::size_t allowance, bool atLeastOne, RenderStats& stats)
{
    if (writeQueue_ == nullptr) {
        return 0;
    }
    // The allowance counts the meshes' own layout, twice the bytes copied.
    const std::size_t copied = allowance / (sizeof(RenderVertex) / packedStride);
    std::size_t spent = 0;
    for (VertexWriteQueue::Written& w : writeQueue_->take(copied, atLeastOne)) {
        const auto it = entries_.find(w.meshId);
        if (it == entries_.end() || !it->second.vertexPending || it->second.writeTicket != w.ticket ||
            w.packed.size() != it->second.vertexCount * packedStride) {
            continue; // freed, moved or written again since
        }
        Entry& entry = it->second;
        gl_.glBindBuffer(GL_COPY_WRITE_BUFFER, arenas_[entry.arena].vertexBuffer.get());
        gl_.glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(entry.firstVertex * packedStride),
                            static_cast<GLsizeiptr>(w.packed.size()), w.packed.data());
        gl_.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
        setPending(entry, false);
        ++contentGeneration_;
        const std::size_t bytes = entry.vertexCount * sizeof(RenderVertex);
        stats.uploadedVertexBytes += bytes;
        spent += bytes;
    }
    STRATAVUE_GL_CHECK(gl_, "copying written vertices", stats.glErrors);
    return spent;
}

bool GpuMeshStore::needsRoom(const MeshInput& mesh) const
{
    const Entry* entry = find(mesh.id);
    return entry == nullptr || entry->vertexCount != mesh.vertexCount() || entry->indexCount != mesh.indexCount();
}

bool GpuMeshStore::waitsForArena(std::size_t vertexCount, std::size_t indexCount) const
{
    if (arenaMaker_ == nullptr || !arenaMaker_->making()) {
        return false;
    }
    const bool room = std::any_of(arenas_.begin(), arenas_.end(), [&](const Arena& arena) {
        return arena.vertices.largestFreeRange() >= vertexCount && arena.indices.largestFreeRange() >= indexCount;
    });
    return !room;
}

// The capacities of a new arena for a mesh of these counts and those still waiting for room: within the
// usual capacity, the index part in the proportion the waiting meshes need (ribbons and prisms differ),
// with a little slack for the gaps first-fit leaves. A store that grows a mesh at a time (a print still
// loading, one layer a frame) gets arenas of a quarter of what it holds, at least a sixteenth of the
// usual capacity, so that it does not make one per layer; a batch of meshes gets room for the batch.
std::pair<std::size_t, std::size_t> GpuMeshStore::newArenaCapacities(std::size_t vertexCount,
                                                                     std::size_t indexCount) const
{
    std::size_t held = 0;
    for (const Arena& arena : arenas_) {
        held += arena.vertices.capacity();
    }
    const std::size_t growth = pendingVertices_ > 0 ? 0 : std::max(arenaVertices_ / 16, held / 4);
    const std::size_t wantedVertices =
        std::max(vertexCount, std::min(arenaVertices_, std::max(growth, vertexCount + pendingVertices_)));
    const double indicesPerVertex =
        double(indexCount + pendingIndices_) / double(std::max<std::size_t>(1, vertexCount + pendingVertices_));
    const std::size_t wantedIndices = std::max(indexCount, proportionalIndices(wantedVertices, indicesPerVertex));
    return {wantedVertices, wantedIndices};
}

// The index room of an arena of `vertices` vertices, within the usual capacity, with a little slack for
// the gaps first-fit leaves.
std::size_t GpuMeshStore::proportionalIndices(std::size_t vertices, double indicesPerVertex) const
{
    return std::min(arenaIndices_, std::size_t(double(vertices) * indicesPerVertex * 1.02) + 1024);
}

void GpuMeshStore::requestArenas()
{
    // A few arenas cost less than starting threads for them: only a batch of many has them made ahead.
    if (!arenaMakerTried_ && pendingVertices_ >= arenasMadeAheadFrom * arenaVertices_) {
        arenaMakerTried_ = true;
        if (QOpenGLContext* context = QOpenGLContext::currentContext()) {
            arenaMaker_ = ArenaBufferMaker::make(*context, arenaMakingThreads);
        }
    }
    if (arenaMaker_ == nullptr) {
        return;
    }
    if (pendingVertices_ == 0) {
        arenaMaker_->dropSpares(gl_);
        return;
    }
    // The room left in the older arenas is in slivers between and after their meshes: only the newest
    // arena's counts. A rest smaller than a sixteenth of an arena gets an arena made here, if any.
    const std::size_t room = arenas_.empty() ? 0 : arenas_.back().vertices.largestFreeRange();
    std::size_t coming = arenaMaker_->vertexBytesComing() / packedStride;
    while (pendingVertices_ > room + coming + arenaVertices_ / 16) {
        const std::size_t rest = pendingVertices_ - room - coming;
        const std::size_t vertices = std::min(arenaVertices_, rest);
        const std::size_t indices = proportionalIndices(vertices, double(pendingIndices_) / double(pendingVertices_));
        arenaMaker_->request(vertices * packedStride, indices * sizeof(std::uint32_t));
        coming += vertices;
    }
}

GpuMeshStore::Placement GpuMeshStore::place(Entry& entry, std::size_t vertexCount, std::size_t indexCount, bool spread,
                                            RenderStats& stats)
{
    entry.vertexCount = vertexCount;
    entry.indexCount = indexCount;
    const auto placeIn = [&](std::size_t a) {
        Arena& arena = arenas_[a];
        const auto firstVertex = arena.vertices.allocate(vertexCount);
        if (!firstVertex) {
            return false;
        }
        const auto firstIndex = arena.indices.allocate(indexCount);
        if (!firstIndex) {
            arena.vertices.release(*firstVertex, vertexCount);
            return false;
        }
        entry.arena = a;
        entry.firstVertex = *firstVertex;
        entry.firstIndex = *firstIndex;
        return true;
    };
    for (std::size_t a = 0; a < arenas_.size(); ++a) {
        if (placeIn(a)) {
            return Placement::placed;
        }
    }
    if (arenaMaker_ != nullptr) {
        if (const auto made =
                arenaMaker_->takeFitting(vertexCount * packedStride, indexCount * sizeof(std::uint32_t))) {
            adoptArena(*made, stats);
            return placeIn(arenas_.size() - 1) ? Placement::placed : Placement::failed;
        }
        if (spread && arenaMaker_->making()) {
            return Placement::waiting;
        }
    }
    const auto [vertices, indices] = newArenaCapacities(vertexCount, indexCount);
    createArena(vertices, indices, stats);
    return placeIn(arenas_.size() - 1) ? Placement::placed : Placement::failed;
}

void GpuMeshStore::release(const Entry& entry)
{
    ++contentGeneration_;
    Arena& arena = arenas_[entry.arena];
    arena.vertices.release(entry.firstVertex, entry.vertexCount);
    arena.indices.release(entry.firstIndex, entry.indexCount);
}

void GpuMeshStore::createArena(std::size_t vertexCapacity, std::size_t indexCapacity, RenderStats& stats)
{
    Arena arena{GLBuffer::create(gl_), GLBuffer::create(gl_), GLVertexArray::create(gl_),
                BufferRangeAllocator(vertexCapacity), BufferRangeAllocator(indexCapacity)};
    // Allocated without contents: each mesh's range is written once, when the mesh is placed.
    gl_.glBindBuffer(GL_ARRAY_BUFFER, arena.vertexBuffer.get());
    gl_.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCapacity * packedStride), nullptr, GL_DYNAMIC_DRAW);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, arena.indexBuffer.get());
    gl_.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCapacity * sizeof(std::uint32_t)), nullptr,
                     GL_DYNAMIC_DRAW);
    bindArena(arena, stats);
    arenas_.push_back(std::move(arena));
}

void GpuMeshStore::adoptArena(const ArenaBufferMaker::Buffers& buffers, RenderStats& stats)
{
    Arena arena{GLBuffer(gl_, buffers.vertexBuffer), GLBuffer(gl_, buffers.indexBuffer), GLVertexArray::create(gl_),
                BufferRangeAllocator(buffers.vertexBytes / packedStride),
                BufferRangeAllocator(buffers.indexBytes / sizeof(std::uint32_t))};
    arena.adopted = true;
    bindArena(arena, stats);
    arenas_.push_back(std::move(arena));
}

std::size_t GpuMeshStore::arenasMadeElsewhere() const
{
    return std::size_t(std::count_if(arenas_.begin(), arenas_.end(), [](const Arena& arena) { return arena.adopted; }));
}

// The arena's vertex array, over its buffers.
void GpuMeshStore::bindArena(Arena& arena, RenderStats& stats)
{
    gl_.glBindVertexArray(arena.vertexArray.get());
    gl_.glBindBuffer(GL_ARRAY_BUFFER, arena.vertexBuffer.get());
    gl_.glEnableVertexAttribArray(0);
    gl_.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, packedStride, nullptr);
    gl_.glEnableVertexAttribArray(1);
    gl_.glVertexAttribPointer(1, 4, GL_INT_2_10_10_10_REV, GL_TRUE, packedStride,
                              reinterpret_cast<const void*>(sizeof(glm::vec3)));
    gl_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, arena.indexBuffer.get());
    gl_.glBindVertexArray(0);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, 0);
    STRATAVUE_GL_CHECK(gl_, "creating a mesh buffer", stats.glErrors);
}

void GpuMeshStore::uploadVertices(const Entry& entry, std::span<const std::byte> vertices, RenderStats& stats)
{
    if (vertices.empty()) {
        return;
    }
    std::vector<std::byte> packed(vertices.size() / sizeof(RenderVertex) * packedStride);
    packVertices(vertices, packed.data());
    gl_.glBindBuffer(GL_COPY_WRITE_BUFFER, arenas_[entry.arena].vertexBuffer.get());
    gl_.glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(entry.firstVertex * packedStride),
                        static_cast<GLsizeiptr>(packed.size()), packed.data());
    gl_.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    STRATAVUE_GL_CHECK(gl_, "uploading vertices", stats.glErrors);
    ++contentGeneration_;
    stats.uploadedVertexBytes += vertices.size_bytes();
}

void GpuMeshStore::writeMapped(std::vector<std::pair<const Entry*, const MeshInput*>>& pending, ArenaPart part,
                               const std::function<void(std::size_t, std::byte*)>& write,
                               const std::function<void(std::size_t)>& fallback, RenderStats& stats)
{
    const bool indices = part == ArenaPart::indices;
    const auto firstOf = indices ? &Entry::firstIndex : &Entry::firstVertex;
    const auto countOf = indices ? &Entry::indexCount : &Entry::vertexCount;
    const std::size_t stride = indices ? sizeof(std::uint32_t) : packedStride;
    std::sort(pending.begin(), pending.end(), [&](const auto& a, const auto& b) {
        return a.first->arena != b.first->arena ? a.first->arena < b.first->arena
                                                : (*a.first).*firstOf < (*b.first).*firstOf;
    });
    std::size_t begin = 0;
    while (begin < pending.size()) {
        // One mapping per arena covers the meshes written into it; the writers fill it in parallel.
        const std::size_t arena = pending[begin].first->arena;
        std::size_t end = begin;
        std::size_t written = 0;
        while (end < pending.size() && pending[end].first->arena == arena) {
            written += (*pending[end].first).*countOf;
            ++end;
        }
        const std::size_t first = (*pending[begin].first).*firstOf;
        const std::size_t last = (*pending[end - 1].first).*firstOf + (*pending[end - 1].first).*countOf;
        if (written == 0) {
            begin = end;
            continue;
        }
        // Without gaps between the meshes, nothing else of the range needs to survive.
        const GLbitfield access = GL_MAP_WRITE_BIT | (written == last - first ? GL_MAP_INVALIDATE_RANGE_BIT : 0);
        gl_.glBindBuffer(GL_COPY_WRITE_BUFFER,
                         indices ? arenas_[arena].indexBuffer.get() : arenas_[arena].vertexBuffer.get());
        auto* mapped =
            static_cast<std::byte*>(gl_.glMapBufferRange(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(first * stride),
                                                         static_cast<GLsizeiptr>((last - first) * stride), access));
        bool done = false;
        if (mapped != nullptr) {
            // Isolated: while it waits, the thread that draws runs only these writes, never a long
            // task of other work (an analysis) that shares the cores.
            tbb::this_task_arena::isolate([&] {
                tbb::parallel_for(begin, end, [&](std::size_t k) {
                    write(k, mapped + ((*pending[k].first).*firstOf - first) * stride);
                });
            });
            done = gl_.glUnmapBuffer(GL_COPY_WRITE_BUFFER) == GL_TRUE;
        }
        gl_.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
        if (!done) {
            // No mapping (or its contents were lost): write each mesh through a small copy instead.
            for (std::size_t k = begin; k < end; ++k) {
                fallback(k);
            }
        } else {
            ++contentGeneration_;
            // Counted in the meshes' own layout, as the uploads' allowance is.
            if (indices) {
                stats.uploadedIndexBytes += written * sizeof(std::uint32_t);
            } else {
                stats.uploadedVertexBytes += written * sizeof(RenderVertex);
            }
        }
        STRATAVUE_GL_CHECK(gl_, indices ? "writing indices" : "writing vertices", stats.glErrors);
        begin = end;
    }
}

void GpuMeshStore::writeVertices(std::vector<std::pair<const Entry*, const MeshInput*>>& pending, RenderStats& stats)
{
    std::vector<std::byte> scratch;
    writeMapped(
        pending, ArenaPart::vertices,
        [&](std::size_t k, std::byte* at) {
            writePackedVertices(pending[k].second->writeVertices, pending[k].first->vertexCount, at);
        },
        [&](std::size_t k) {
            scratch.resize(pending[k].first->vertexCount * sizeof(RenderVertex));
            pending[k].second->writeVertices(scratch);
            uploadVertices(*pending[k].first, scratch, stats);
        },
        stats);
}

void GpuMeshStore::updateIndices(const Entry& entry, const MeshInput& mesh, SyncRun& run)
{
    if (mesh.writeIndices) {
        run.indexed.emplace_back(&entry, &mesh);
    } else {
        uploadIndices(entry, mesh.indices, run.stats);
    }
}

void GpuMeshStore::writeIndices(std::vector<std::pair<const Entry*, const MeshInput*>>& pending, RenderStats& stats)
{
    std::vector<std::uint32_t> scratch;
    writeMapped(
        pending, ArenaPart::indices,
        [&](std::size_t k, std::byte* at) {
            pending[k].second->writeIndices(
                std::span(reinterpret_cast<std::uint32_t*>(at), pending[k].first->indexCount));
        },
        [&](std::size_t k) {
            scratch.resize(pending[k].first->indexCount);
            pending[k].second->writeIndices(scratch);
            uploadIndices(*pending[k].first, scratch, stats);
        },
        stats);
}

void GpuMeshStore::uploadIndices(const Entry& entry, std::span<const std::uint32_t> indices, RenderStats& stats)
{
    if (indices.empty()) {
        return;
    }
    gl_.glBindBuffer(GL_COPY_WRITE_BUFFER, arenas_[entry.arena].indexBuffer.get());
    gl_.glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(entry.firstIndex * sizeof(std::uint32_t)),
                        static_cast<GLsizeiptr>(indices.size_bytes()), indices.data());
    gl_.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    STRATAVUE_GL_CHECK(gl_, "uploading indices", stats.glErrors);
    ++contentGeneration_;
    stats.uploadedIndexBytes += indices.size_bytes();
}

} // namespace stratavue
