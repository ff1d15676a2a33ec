#include "GcodeRender/GL/GLCheck.h"
#include "GcodeRender/GL/GLRenderError.h"
#include "GcodeRender/GL/GpuMeshStore.h"
#include "GcodeRender/GL/OpenGLThreads.h"
#include "GcodeRender/GL/SceneDrawList.h"
#include "GcodeRender/GL/SceneRenderer.h"
#include "tests/support/JobFactory.h"
#include "tests/support/RequiredEnvironment.h"

#include "GLContextTest.h"
#include "JobScenes.h"
#include "TestScenes.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <thread>
#include <vector>

namespace stratavue {
namespace {

using test::GLContextTest;

// Syncs within a byte allowance upload a mesh or more each, go on where the last one stopped, and end
// with every mesh resident, each uploaded once.
TEST_F(GLContextTest, SyncsWithinAnAllowanceGoOnWhereTheLastOneStopped)
{
    const test::MeshData box = test::boxMesh(glm::vec3(0.0f), glm::vec3(1.0f)); // 24 vertices, 36 indices
    test::MeshData big;
    for (int i = 0; i < 5; ++i) {
        test::append(big, box);
    }
    const std::size_t boxBytes =
        box.vertices.size() * sizeof(RenderVertex) + box.indices.size() * sizeof(std::uint32_t);
    const MeshInput meshes[] = {test::meshInput(box, 1), test::meshInput(box, 2), test::meshInput(big, 3),
                                test::meshInput(box, 4)};
    GpuMeshStore store(*gl, 100, 150);
    RenderStats stats;
    // Room for one box and a half: one mesh a sync, the big one (over the allowance) alone.
    for (const std::size_t resident : {1u, 2u, 3u}) {
        EXPECT_FALSE(store.sync(meshes, stats, boxBytes * 3 / 2));
        EXPECT_EQ(store.meshCount(), resident);
    }
    EXPECT_TRUE(store.sync(meshes, stats, boxBytes * 3 / 2));
    EXPECT_EQ(store.meshCount(), 4u);
    EXPECT_EQ(stats.uploadedVertexBytes, (3 * box.vertices.size() + big.vertices.size()) * sizeof(RenderVertex));
    EXPECT_EQ(stats.uploadedIndexBytes, (3 * box.indices.size() + big.indices.size()) * sizeof(std::uint32_t));
    EXPECT_EQ(stats.glErrors, 0u);

    // Up to date, a sync within any allowance uploads nothing; a changed mesh is uploaded again.
    stats = {};
    EXPECT_TRUE(store.sync(meshes, stats, 1));
    EXPECT_EQ(stats.uploadedVertexBytes + stats.uploadedIndexBytes, 0u);
    const MeshInput changed[] = {test::meshInput(box, 1), test::meshInput(box, 2, 2), test::meshInput(big, 3),
                                 test::meshInput(box, 4, 2)};
    EXPECT_FALSE(store.sync(changed, stats, 1));
    EXPECT_TRUE(store.sync(changed, stats, 1));
    EXPECT_EQ(stats.uploadedVertexBytes, 2 * box.vertices.size() * sizeof(RenderVertex));
}

// Making an arena costs a software renderer about as much as uploading its bytes (it clears them): a
// sync within an allowance counts it, and one without an allowance never stops.
TEST_F(GLContextTest, ASyncWithinAnAllowanceCountsTheArenasItMakes)
{
    const test::MeshData box = test::boxMesh(glm::vec3(0.0f), glm::vec3(1.0f)); // 24 vertices, 36 indices
    const std::size_t boxBytes =
        box.vertices.size() * sizeof(RenderVertex) + box.indices.size() * sizeof(std::uint32_t);
    const MeshInput meshes[] = {test::meshInput(box, 1), test::meshInput(box, 2), test::meshInput(box, 3),
                                test::meshInput(box, 4)};
    // An arena of 96 vertices and 150 indices (about 2,100 bytes) against boxes of 912 bytes.
    GpuMeshStore store(*gl, 100, 150);
    RenderStats stats;
    EXPECT_FALSE(store.sync(meshes, stats, boxBytes * 3));
    EXPECT_EQ(store.meshCount(), 1u) << "the arena took most of the allowance";
    EXPECT_TRUE(store.sync(meshes, stats, boxBytes * 3)) << "the arena made room for all four";
    EXPECT_EQ(store.meshCount(), 4u);
    EXPECT_EQ(store.arenaCount(), 1u);

    GpuMeshStore unlimited(*gl, 100, 150);
    EXPECT_TRUE(unlimited.sync(meshes, stats));
    EXPECT_EQ(unlimited.meshCount(), 4u);
    EXPECT_EQ(stats.glErrors, 0u);
}

// A batch that needs many arenas has their buffers made on other threads, where the platform allows,
// while the syncs place what fits; the meshes end up resident where their entries say either way.
TEST_F(GLContextTest, ABigBatchHasItsArenasMadeOnOtherThreads)
{
    struct Case {
        const char* name;
        bool refusedOffTheGuiThread;
    };
    for (const Case c : {Case{"threaded OpenGL", false}, Case{"OpenGL on the GUI thread only", true}}) {
        SCOPED_TRACE(c.name);
        refuseOpenGLOffTheGuiThreadForTesting(c.refusedOffTheGuiThread);
        // 60 boxes of 24 vertices against arenas of 100: four a piece, fifteen arenas.
        std::vector<test::MeshData> boxes;
        for (int i = 0; i < 60; ++i) {
            const auto x = static_cast<float>(i);
            boxes.push_back(test::boxMesh(glm::vec3(x, 0.0f, 0.0f), glm::vec3(x + 1.0f, 1.0f, 1.0f)));
        }
        std::vector<MeshInput> meshes;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            meshes.push_back(test::meshInput(boxes[i], i + 1));
        }
        ASSERT_GE(60u * 24u, GpuMeshStore::arenasMadeAheadFrom * 100u);
        GpuMeshStore store(*gl, 100, 150);
        RenderStats stats;
        const auto start = std::chrono::steady_clock::now();
        while (!store.sync(meshes, stats, std::size_t{64} << 10)) {
            ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "the arenas never came";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(stats.glErrors, 0u);
        EXPECT_EQ(store.meshCount(), boxes.size());
        EXPECT_EQ(store.arenasMadeElsewhere() > 0, !c.refusedOffTheGuiThread) << store.arenasMadeElsewhere();
        for (const std::uint64_t id : {1u, 30u, 60u}) {
            SCOPED_TRACE(id);
            const GpuMeshStore::Entry* entry = store.find(id);
            ASSERT_NE(entry, nullptr);
            EXPECT_TRUE(store.isCurrent(meshes[id - 1]));
            gl->glBindVertexArray(store.vertexArray(entry->arena));
            GLint buffer = 0;
            gl->glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
            gl->glBindVertexArray(0);
            gl->glBindBuffer(GL_COPY_READ_BUFFER, static_cast<GLuint>(buffer));
            constexpr std::size_t stride = GpuMeshStore::gpuVertexBytes;
            glm::vec3 first;
            glm::vec3 last;
            gl->glGetBufferSubData(GL_COPY_READ_BUFFER, static_cast<GLintptr>(entry->firstVertex * stride),
                                   sizeof(first), &first);
            gl->glGetBufferSubData(GL_COPY_READ_BUFFER,
                                   static_cast<GLintptr>((entry->firstVertex + entry->vertexCount - 1) * stride),
                                   sizeof(last), &last);
            gl->glBindBuffer(GL_COPY_READ_BUFFER, 0);
            EXPECT_EQ(first, boxes[id - 1].vertices.front().position);
            EXPECT_EQ(last, boxes[id - 1].vertices.back().position);
        }
    }
    refuseOpenGLOffTheGuiThreadForTesting(false);
}

TEST_F(GLContextTest, MeshesShareArenasAndLargerOnesGetTheirOwn)
{
    const test::MeshData box = test::boxMesh(glm::vec3(0.0f), glm::vec3(1.0f)); // 24 vertices, 36 indices
    test::MeshData big;
    for (int i = 0; i < 5; ++i) {
        test::append(big, box); // 120 vertices, 180 indices
    }
    RenderStats stats;
    {
        GpuMeshStore store(*gl, 100, 150);
        const MeshInput meshes[] = {test::meshInput(box, 1), test::meshInput(box, 2), test::meshInput(big, 3),
                                    test::meshInput(box, 4), test::meshInput(box, 5)};
        store.sync(meshes, stats);
        EXPECT_EQ(stats.glErrors, 0u);
        ASSERT_EQ(store.meshCount(), 5u);
        // The boxes share the first arena (96 of 100 vertices, 144 of 150 indices); the big mesh does not
        // fit one and gets an arena of its own size.
        EXPECT_EQ(store.find(1)->arena, 0u);
        EXPECT_EQ(store.find(2)->arena, 0u);
        EXPECT_EQ(store.find(2)->firstVertex, 24u);
        EXPECT_EQ(store.find(2)->firstIndex, 36u);
        EXPECT_EQ(store.find(3)->arena, 1u);
        EXPECT_EQ(store.find(4)->arena, 0u);
        EXPECT_EQ(store.find(5)->arena, 0u);
        EXPECT_EQ(store.find(5)->firstVertex, 72u);
        EXPECT_EQ(store.arenaCount(), 2u);

        // Dropping box 2 frees its place, and a new box takes it.
        const MeshInput next[] = {test::meshInput(box, 1), test::meshInput(big, 3), test::meshInput(box, 4),
                                  test::meshInput(box, 5), test::meshInput(box, 6)};
        stats = {};
        store.sync(next, stats);
        EXPECT_EQ(store.meshCount(), 5u);
        EXPECT_EQ(store.find(2), nullptr);
        EXPECT_EQ(store.find(6)->arena, 0u);
        EXPECT_EQ(store.find(6)->firstVertex, 24u);
        EXPECT_EQ(stats.uploadedVertexBytes, box.vertices.size() * sizeof(RenderVertex));
        EXPECT_EQ(store.arenaCount(), 2u);

        // A mesh that grows moves to a place that fits: the big mesh's arena, freed first.
        const MeshInput grown[] = {test::meshInput(big, 1, 2)};
        stats = {};
        store.sync(grown, stats);
        EXPECT_EQ(store.meshCount(), 1u);
        EXPECT_EQ(store.find(1)->vertexCount, 120u);
        EXPECT_EQ(store.find(1)->arena, 1u);
        EXPECT_EQ(stats.glErrors, 0u);
    }
}

TEST_F(GLContextTest, WrittenMeshesGoStraightIntoTightArenas)
{
    // Ribbon-like meshes (4 vertices and 6 indices a segment) whose vertices a writer fills in place.
    const test::MeshData box = test::boxMesh(glm::vec3(0.0f), glm::vec3(1.0f)); // 24 vertices, 36 indices
    std::vector<MeshInput> meshes;
    for (std::uint64_t id = 1; id <= 40; ++id) {
        MeshInput input = test::meshInput(box, id);
        input.vertices = {};
        input.writtenVertexCount = box.vertices.size();
        input.writeVertices = [&box, id](std::span<std::byte> out) {
            ASSERT_EQ(out.size(), box.vertices.size() * sizeof(RenderVertex));
            std::vector<RenderVertex> moved = box.vertices;
            for (RenderVertex& v : moved) {
                v.position.x += static_cast<float>(id);
            }
            std::memcpy(out.data(), moved.data(), out.size());
        };
        meshes.push_back(input);
    }
    RenderStats stats;
    GpuMeshStore store(*gl, 100'000, 400'000);
    store.sync(meshes, stats);
    EXPECT_EQ(stats.glErrors, 0u);
    EXPECT_EQ(stats.uploadedVertexBytes, 40 * box.vertices.size() * sizeof(RenderVertex));
    ASSERT_EQ(store.arenaCount(), 1u);
    // The arena holds what the batch needs, not the usual capacity.
    const std::size_t used =
        40 * (box.vertices.size() * GpuMeshStore::gpuVertexBytes + box.indices.size() * sizeof(std::uint32_t));
    EXPECT_GE(store.heldBytes(), used);
    EXPECT_LE(store.heldBytes(), used + 8192);

    // Each mesh's vertices are where its entry says, as its writer wrote them.
    gl->glBindVertexArray(store.vertexArray(0));
    GLint buffer = 0;
    gl->glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
    gl->glBindVertexArray(0);
    gl->glBindBuffer(GL_COPY_READ_BUFFER, static_cast<GLuint>(buffer));
    for (const std::uint64_t id : {1u, 17u, 40u}) {
        SCOPED_TRACE(id);
        const GpuMeshStore::Entry* entry = store.find(id);
        ASSERT_NE(entry, nullptr);
        // The GPU's layout: the position, then the normal as three signed 10-bit fractions.
        constexpr std::size_t stride = GpuMeshStore::gpuVertexBytes;
        std::vector<std::byte> read(entry->vertexCount * stride);
        gl->glGetBufferSubData(GL_COPY_READ_BUFFER, static_cast<GLintptr>(entry->firstVertex * stride),
                               static_cast<GLsizeiptr>(read.size()), read.data());
        const glm::vec3 offset(static_cast<float>(id), 0.0f, 0.0f);
        const auto positionAt = [&read](std::size_t i) {
            glm::vec3 position;
            std::memcpy(&position, read.data() + i * stride, sizeof(position));
            return position;
        };
        EXPECT_EQ(positionAt(0), box.vertices[0].position + offset);
        EXPECT_EQ(positionAt(entry->vertexCount - 1), box.vertices.back().position + offset);
        std::uint32_t packed = 0;
        std::memcpy(&packed, read.data() + (entry->vertexCount - 1) * stride + sizeof(glm::vec3), sizeof(packed));
        const auto fraction = [packed](int shift) {
            int bits = static_cast<int>((packed >> shift) & 0x3FFu);
            if (bits >= 512)
                bits -= 1024;
            return std::max(static_cast<float>(bits) / 511.0f, -1.0f);
        };
        const glm::vec3 normal = box.vertices.back().normal;
        EXPECT_NEAR(fraction(0), normal.x, 1.0f / 511.0f);
        EXPECT_NEAR(fraction(10), normal.y, 1.0f / 511.0f);
        EXPECT_NEAR(fraction(20), normal.z, 1.0f / 511.0f);
    }
    gl->glBindBuffer(GL_COPY_READ_BUFFER, 0);

    // Unchanged revisions write nothing again.
    stats = {};
    store.sync(meshes, stats);
    EXPECT_EQ(stats.uploadedVertexBytes, 0u);
}

// The vertices a mesh's writer wrote, read back from where the store placed them: the positions.
std::vector<glm::vec3> residentPositions(QOpenGLFunctions_3_3_Core& gl, const GpuMeshStore& store, std::uint64_t id)
{
    const GpuMeshStore::Entry* entry = store.find(id);
    if (entry == nullptr) {
        return {};
    }
    gl.glBindVertexArray(store.vertexArray(entry->arena));
    GLint buffer = 0;
    gl.glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
    gl.glBindVertexArray(0);
    constexpr std::size_t stride = GpuMeshStore::gpuVertexBytes;
    std::vector<std::byte> read(entry->vertexCount * stride);
    gl.glBindBuffer(GL_COPY_READ_BUFFER, static_cast<GLuint>(buffer));
    gl.glGetBufferSubData(GL_COPY_READ_BUFFER, static_cast<GLintptr>(entry->firstVertex * stride),
                          static_cast<GLsizeiptr>(read.size()), read.data());
    gl.glBindBuffer(GL_COPY_READ_BUFFER, 0);
    std::vector<glm::vec3> positions(entry->vertexCount);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        std::memcpy(&positions[i], read.data() + i * stride, sizeof(glm::vec3));
    }
    return positions;
}

// A box mesh whose self-contained writer writes the box moved by `offset` along x, noting the thread it ran on.
struct WrittenBox {
    test::MeshData box = test::boxMesh(glm::vec3(0.0f), glm::vec3(1.0f));
    std::shared_ptr<std::atomic<bool>> offTheCallingThread = std::make_shared<std::atomic<bool>>(false);

    MeshInput input(std::uint64_t id, std::uint64_t revision, float offset,
                    std::shared_ptr<std::shared_future<void>> release = nullptr) const
    {
        MeshInput mesh = test::meshInput(box, id, revision);
        mesh.vertices = {};
        mesh.writtenVertexCount = box.vertices.size();
        mesh.writerIsSelfContained = true;
        mesh.writeVertices = [vertices = box.vertices, offset, release, caller = std::this_thread::get_id(),
                              off = offTheCallingThread](std::span<std::byte> out) {
            if (release != nullptr) {
                release->wait();
            }
            if (std::this_thread::get_id() != caller) {
                *off = true;
            }
            std::vector<RenderVertex> moved = vertices;
            for (RenderVertex& v : moved) {
                v.position.x += offset;
            }
            std::memcpy(out.data(), moved.data(), std::min(out.size(), moved.size() * sizeof(RenderVertex)));
        };
        return mesh;
    }
};

// Syncs until every mesh is up to date, as a view spreads them over its turns.
bool syncUntilComplete(GpuMeshStore& store, std::span<const MeshInput> meshes, RenderStats& stats,
                       std::size_t allowance)
{
    const auto start = std::chrono::steady_clock::now();
    while (!store.sync(meshes, stats, allowance)) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The indices of a mesh, read back from where the store placed them.
std::vector<std::uint32_t> residentIndices(QOpenGLFunctions_3_3_Core& gl, const GpuMeshStore& store, std::uint64_t id)
{
    const GpuMeshStore::Entry* entry = store.find(id);
    if (entry == nullptr) {
        return {};
    }
    gl.glBindVertexArray(store.vertexArray(entry->arena));
    GLint buffer = 0;
    gl.glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &buffer);
    gl.glBindVertexArray(0);
    std::vector<std::uint32_t> read(entry->indexCount);
    gl.glBindBuffer(GL_COPY_READ_BUFFER, static_cast<GLuint>(buffer));
    gl.glGetBufferSubData(GL_COPY_READ_BUFFER, static_cast<GLintptr>(entry->firstIndex * sizeof(std::uint32_t)),
                          static_cast<GLsizeiptr>(read.size() * sizeof(std::uint32_t)), read.data());
    gl.glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return read;
}

// The box's triangles, turned by `turn` triangles: another valid index buffer of the same size.
std::vector<std::uint32_t> turnedIndices(const std::vector<std::uint32_t>& indices, std::size_t turn)
{
    std::vector<std::uint32_t> turned(indices);
    std::rotate(turned.begin(), turned.begin() + std::ptrdiff_t((3 * turn) % turned.size()), turned.end());
    return turned;
}

// Meshes whose indices a writer writes: within an allowance or not, written straight into the buffers,
// where their entries say; a new index revision alone writes the indices again and nothing else.
TEST_F(GLContextTest, IndicesFromWritersArriveWhereTheirEntriesSay)
{
    const WrittenBox written;
    const auto withIndexWriter = [&written](std::uint64_t id, std::uint64_t indexRevision, std::size_t turn) {
        MeshInput mesh = written.input(id, 1, static_cast<float>(id));
        mesh.indexRevision = indexRevision;
        mesh.indices = {};
        mesh.writtenIndexCount = written.box.indices.size();
        mesh.writeIndices = [indices = turnedIndices(written.box.indices, turn)](std::span<std::uint32_t> out) {
            ASSERT_EQ(out.size(), indices.size());
            std::copy(indices.begin(), indices.end(), out.begin());
        };
        return mesh;
    };
    for (const std::size_t allowance : {std::numeric_limits<std::size_t>::max(), std::size_t{64}}) {
        SCOPED_TRACE(allowance);
        std::vector<MeshInput> meshes;
        for (std::uint64_t id = 1; id <= 12; ++id) {
            meshes.push_back(withIndexWriter(id, 1, id));
        }
        GpuMeshStore store(*gl, 100'000, 400'000);
        RenderStats stats;
        ASSERT_TRUE(syncUntilComplete(store, meshes, stats, allowance));
        EXPECT_EQ(stats.glErrors, 0u);
        EXPECT_EQ(stats.uploadedIndexBytes, 12 * written.box.indices.size() * sizeof(std::uint32_t));
        for (const MeshInput& mesh : meshes) {
            SCOPED_TRACE(mesh.id);
            EXPECT_TRUE(store.isCurrent(mesh));
            EXPECT_EQ(residentIndices(*gl, store, mesh.id), turnedIndices(written.box.indices, mesh.id));
            EXPECT_EQ(residentPositions(*gl, store, mesh.id).front(),
                      written.box.vertices.front().position + glm::vec3(static_cast<float>(mesh.id), 0.0f, 0.0f));
        }

        meshes[4] = withIndexWriter(5, 2, 1);
        stats = {};
        ASSERT_TRUE(syncUntilComplete(store, meshes, stats, allowance));
        EXPECT_EQ(stats.uploadedVertexBytes, 0u);
        EXPECT_EQ(stats.uploadedIndexBytes, written.box.indices.size() * sizeof(std::uint32_t));
        EXPECT_EQ(residentIndices(*gl, store, 5), turnedIndices(written.box.indices, 1));
        EXPECT_EQ(residentIndices(*gl, store, 6), turnedIndices(written.box.indices, 6));
        EXPECT_EQ(stats.glErrors, 0u);
    }
}

// Within an allowance smaller than a mesh, self-contained writers write on the workers, and later syncs
// copy what they wrote in: the meshes end up resident as their writers wrote them.
TEST_F(GLContextTest, VerticesWrittenOnTheWorkersArriveWhereTheirEntriesSay)
{
    const WrittenBox written;
    std::vector<MeshInput> meshes;
    for (std::uint64_t id = 1; id <= 12; ++id) {
        meshes.push_back(written.input(id, 1, static_cast<float>(id)));
    }
    GpuMeshStore store(*gl, 100'000, 400'000);
    RenderStats stats;
    ASSERT_TRUE(syncUntilComplete(store, meshes, stats, 64));
    EXPECT_TRUE(*written.offTheCallingThread) << "no vertex was written on a worker";
    EXPECT_EQ(stats.glErrors, 0u);
    for (const MeshInput& mesh : meshes) {
        SCOPED_TRACE(mesh.id);
        EXPECT_TRUE(store.isCurrent(mesh));
        const std::vector<glm::vec3> positions = residentPositions(*gl, store, mesh.id);
        ASSERT_EQ(positions.size(), written.box.vertices.size());
        const glm::vec3 offset(static_cast<float>(mesh.id), 0.0f, 0.0f);
        EXPECT_EQ(positions.front(), written.box.vertices.front().position + offset);
        EXPECT_EQ(positions.back(), written.box.vertices.back().position + offset);
    }
}

// A mesh changed while a worker writes its earlier version: what that worker wrote comes after the
// change and is thrown away, and the mesh ends up with its latest vertices.
TEST_F(GLContextTest, AWriteOfAMeshThatChangedMeanwhileIsThrownAway)
{
    const WrittenBox written;
    std::promise<void> release;
    const auto released = std::make_shared<std::shared_future<void>>(release.get_future().share());
    GpuMeshStore store(*gl, 100'000, 400'000);
    RenderStats stats;
    // The first version's writer waits on a worker until the mesh has changed.
    const MeshInput first[] = {written.input(1, 1, 10.0f, released)};
    EXPECT_FALSE(store.sync(first, stats, 64));
    const MeshInput changed[] = {written.input(1, 2, 20.0f)};
    EXPECT_FALSE(store.sync(changed, stats, 64));
    release.set_value();
    ASSERT_TRUE(syncUntilComplete(store, changed, stats, 64));
    EXPECT_TRUE(store.isCurrent(changed[0]));
    const std::vector<glm::vec3> positions = residentPositions(*gl, store, 1);
    ASSERT_EQ(positions.size(), written.box.vertices.size());
    EXPECT_EQ(positions.front(), written.box.vertices.front().position + glm::vec3(20.0f, 0.0f, 0.0f))
        << "the earlier version's vertices were kept";
    EXPECT_EQ(stats.glErrors, 0u);
}

// Memory running out while a worker writes is told to the thread that syncs: the sync throws it, and
// the store is then let go (its state is not known).
TEST_F(GLContextTest, MemoryRunningOutOnAWorkerIsToldToTheSync)
{
    const WrittenBox written;
    MeshInput failing = written.input(1, 1, 0.0f);
    failing.writeVertices = [](std::span<std::byte>) { throw std::bad_alloc(); };
    const MeshInput meshes[] = {failing};
    auto store = std::make_unique<GpuMeshStore>(*gl, 100'000, 400'000);
    RenderStats stats;
    const auto start = std::chrono::steady_clock::now();
    bool thrown = false;
    try {
        while (!store->sync(meshes, stats, 64) && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } catch (const std::bad_alloc&) {
        thrown = true;
    }
    EXPECT_TRUE(thrown) << "the failed write went unnoticed";
    store.reset(); // stops the workers' thread, which must still end
}

// A list of many small meshes spread over many syncs (a print of very many thin layers) is read about
// once in all when the caller vouches for it with a key, not once a sync: the bookkeeping follows what
// each sync uploads, not the length of the list.
TEST_F(GLContextTest, SyncsOfOneListGoOnWithoutReadingItAgain)
{
    const WrittenBox written;
    std::vector<MeshInput> meshes;
    for (std::uint64_t id = 1; id <= 1'000; ++id) {
        meshes.push_back(written.input(id, 1, 0.0f));
    }
    GpuMeshStore store(*gl, 100'000, 400'000);
    RenderStats stats;
    std::size_t syncs = 0;
    const auto start = std::chrono::steady_clock::now();
    while (!store.sync(meshes, stats, 1, 7)) {
        ++syncs;
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    }
    EXPECT_GE(syncs, meshes.size()) << "an allowance of a byte places a mesh a sync";
    EXPECT_LE(stats.meshesRead, 4 * meshes.size()) << "the list was read again at every sync";
    EXPECT_EQ(store.meshCount(), meshes.size());
    for (const MeshInput& mesh : meshes) {
        ASSERT_TRUE(store.isCurrent(mesh)) << mesh.id;
    }

    // Another key (another list, or the same one changed) is read anew.
    stats = {};
    meshes.pop_back();
    EXPECT_TRUE(store.sync(meshes, stats, 1, 8));
    EXPECT_EQ(store.meshCount(), meshes.size());
    EXPECT_GE(stats.meshesRead, meshes.size());
}

// The view's road for a print of thousands of thin layers (a G-code of tiny Z steps): read through the
// draw list and uploaded by the renderer a turn at a time, as a software renderer's view does, each
// layer's mesh is read about once in all, however many turns the uploads take.
TEST_F(GLContextTest, AThinLayeredPrintUploadedTurnByTurnIsReadAboutOnce)
{
    std::vector<Layer> layers;
    for (int i = 0; i < 3'000; ++i) {
        const float z = 0.2f + 0.001f * static_cast<float>(i);
        const float angle = 0.3f * static_cast<float>(i);
        const glm::vec3 from(125.0f + 10.0f * std::cos(angle), 105.0f + 10.0f * std::sin(angle), z);
        const glm::vec3 to(125.0f + 10.0f * std::cos(angle + 0.3f), 105.0f + 10.0f * std::sin(angle + 0.3f), z);
        layers.push_back(
            test::layerAt(i, z, {test::moveBetween(from, to, SegmentKind::perimeterOuter, 1800.0f, 0.05f)}));
    }
    const auto scene = test::sceneOf(test::jobOfLayers(std::move(layers)));
    SceneDrawList list;
    const std::size_t meshes = list.update(scene).meshes.size();
    ASSERT_GE(meshes, 3'000u);
    SceneRenderer renderer;
    RenderStats stats;
    std::size_t turns = 0;
    while (!renderer.upload(list.update(scene), std::chrono::milliseconds(0), stats)) {
        ++turns;
        ASSERT_LT(turns, 100'000u) << "the uploads never ended";
    }
    EXPECT_GE(turns, 100u) << "an allowance of nothing uploads a mesh or so a turn";
    EXPECT_LE(stats.meshesRead, 4 * meshes) << "the layers were read again at every turn";
    EXPECT_EQ(stats.glErrors, 0u);
}

TEST_F(GLContextTest, ARendererNeedsACurrentContext)
{
    context->doneCurrent();
    try {
        SceneRenderer renderer;
        FAIL() << "made a renderer without a context";
    } catch (const GLRenderError& error) {
        EXPECT_EQ(error.code(), GLRenderError::Code::openGLUnavailable);
    }
}

} // namespace
} // namespace stratavue
