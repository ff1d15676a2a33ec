#include "GcodeRender/GL/GLCheck.h"
#include "GcodeRender/GL/GLRenderError.h"
#include "GcodeRender/GL/GpuMeshStore.h"
#include "GcodeRender/GL/SceneRenderer.h"
#include "tests/support/RequiredEnvironment.h"

#include "GLContextTest.h"
#include "TestScenes.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace stratavue {
namespace {

using test::GLContextTest;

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
        std::vector<RenderVertex> read(entry->vertexCount);
        gl->glGetBufferSubData(GL_COPY_READ_BUFFER, static_cast<GLintptr>(entry->firstVertex * sizeof(RenderVertex)),
                               static_cast<GLsizeiptr>(read.size() * sizeof(RenderVertex)), read.data());
        EXPECT_EQ(read[0].position, box.vertices[0].position + glm::vec3(static_cast<float>(id), 0.0f, 0.0f));
        EXPECT_EQ(read.back().normal, box.vertices.back().normal);
    }
    gl->glBindBuffer(GL_COPY_READ_BUFFER, 0);

    // Unchanged revisions write nothing again.
    stats = {};
    store.sync(meshes, stats);
    EXPECT_EQ(stats.uploadedVertexBytes, 0u);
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
