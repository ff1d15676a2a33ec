#include "GcodeRender/GL/OffscreenRenderer.h"
#include "tests/support/OpenGLTest.h"

#include "JobScenes.h"
#include "TestScenes.h"

#include "tests/GcodeRender/SceneTestSupport.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace stratavue {
namespace {

using PrintJobSceneDrawing = test::OpenGLTest;

const QSize frame(320, 240);

TEST_F(PrintJobSceneDrawing, AGeneratedCubeOnItsPlate)
{
    auto renderer = test::makeOffscreen(frame);
    ASSERT_NE(renderer, nullptr);
    const PrintJob job = test::cubeJob();
    test::checkDrawnPrint(*renderer, test::sceneOf(job), BoundingBox{{115, 95, 0}, {135, 115, 20}}, "generated-cube");
}

TEST_F(PrintJobSceneDrawing, TheSlicedCubeFixture)
{
    auto renderer = test::makeOffscreen(frame);
    ASSERT_NE(renderer, nullptr);
    const std::filesystem::path file = test::fixturePath("cube-prusaslicer-0.2mm.gcode");
    auto scene = std::make_shared<PrintJobScene>();
    // The scene follows the loading stream as the application fills it.
    const PrintJob job = test::streamIntoScene(file, *scene, glm::vec2(250.0f, 210.0f));
    ASSERT_EQ(scene->layerCount(), 100u);
    // The model is a 20 mm cube that the slicer placed in the middle of the 250 × 210 mm bed.
    test::checkDrawnPrint(*renderer, scene, BoundingBox{{115, 95, 0}, {135, 115, 20}}, "cube-prusaslicer");
}

TEST_F(PrintJobSceneDrawing, InteractiveFramesAreCoarserAndTheViewAtRestIsUnchanged)
{
    auto renderer = test::makeOffscreen(frame);
    ASSERT_NE(renderer, nullptr);
    const std::shared_ptr<PrintJobScene> scene = test::sceneOf(test::cubeJob());
    const RenderColor filament = scene->palette().filamentColor;
    struct Case {
        const char* name;
        float distanceFactor; // of the framing distance
        bool thinned;         // more than two 0.2 mm layers share a pixel
    };
    for (const Case& c : {Case{"framed", 1.0f, false}, Case{"far away", 12.0f, true}}) {
        SCOPED_TRACE(c.name);
        const SceneCamera camera =
            SceneCamera::threeQuarter(scene->cameraTargetPosition(), scene->framingDistance() * c.distanceFactor);
        const QImage atRest = renderer->render(scene, camera).copy();
        const RenderStats full = renderer->lastStats();
        EXPECT_TRUE(full.shadowMapUsed);
        // At rest a software renderer also leaves out layers finer than a pixel (the kept ones stand for
        // them as bands); a hardware GPU draws them all.
        const bool thinnedAtRest = c.thinned && renderer->thinsLayersAtRest();
        EXPECT_EQ(full.sparseItems > 0, thinnedAtRest);

        renderer->setInteractive(true);
        const QImage moving = renderer->render(scene, camera).copy();
        const RenderStats fast = renderer->lastStats();
        // The same layers from the same light: the moving frame shades with the map drawn at rest.
        EXPECT_TRUE(fast.shadowMapUsed);
        EXPECT_FALSE(fast.shadowMapRedrawn);
        EXPECT_EQ(fast.uploadedVertexBytes + fast.uploadedIndexBytes, 0u);
        if (c.thinned) {
            EXPECT_GT(fast.sparseItems, 0u);
            EXPECT_LT(fast.drawnItems, full.drawnItems);
        } else {
            EXPECT_EQ(fast.sparseItems, 0u);
        }
        // The print keeps its place and most of its look.
        const int shown = test::pixelsWithHueOf(atRest, filament);
        EXPECT_GT(shown, 0);
        EXPECT_GE(test::pixelsWithHueOf(moving, filament), shown * 3 / 4);

        // At rest again, the full-quality frame is the one drawn before.
        renderer->setInteractive(false);
        EXPECT_EQ(renderer->render(scene, camera), atRest);
        EXPECT_EQ(renderer->lastStats().sparseItems, full.sparseItems);
    }
}

} // namespace
} // namespace stratavue
