#include "tests/support/RequiredEnvironment.h"
#include "GcodeRender/GL/GLCheck.h"
#include "GcodeRender/GL/GLRenderError.h"
#include "GcodeRender/GL/GpuMeshStore.h"
#include "GcodeRender/GL/SceneRenderer.h"

#include "TestScenes.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <gtest/gtest.h>

#include <memory>

namespace stratavue {
namespace {

// A current OpenGL 3.3 core context for the length of a test.
class GLContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApplication();
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        surface = std::make_unique<QOffscreenSurface>();  // after the application: it takes the screen
        surface->setFormat(format);
        surface->create();
        context = std::make_unique<QOpenGLContext>();
        context->setFormat(format);
        if (!context->create() || !context->makeCurrent(surface.get()) || (gl = currentGL33()) == nullptr) {
            STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("no OpenGL 3.3 core context on this machine");
        }
    }
    void TearDown() override {
        if (context != nullptr && QOpenGLContext::currentContext() == context.get()) {
            context->doneCurrent();
        }
    }

    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLContext> context;
    QOpenGLFunctions_3_3_Core* gl = nullptr;
};

TEST_F(GLContextTest, MeshesShareArenasAndLargerOnesGetTheirOwn) {
    const test::MeshData box = test::boxMesh(glm::vec3(0.0f), glm::vec3(1.0f));  // 24 vertices, 36 indices
    test::MeshData big;
    for (int i = 0; i < 5; ++i) {
        test::append(big, box);  // 120 vertices, 180 indices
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

TEST_F(GLContextTest, ARendererNeedsACurrentContext) {
    context->doneCurrent();
    try {
        SceneRenderer renderer;
        FAIL() << "made a renderer without a context";
    } catch (const GLRenderError& error) {
        EXPECT_EQ(error.code(), GLRenderError::Code::openGLUnavailable);
    }
}

}  // namespace
}  // namespace stratavue
