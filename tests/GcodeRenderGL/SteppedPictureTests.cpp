// A picture drawn after a step of the shown layer, from the kept picture of the layers under it or from
// the kept shadow map of their casters, is the picture drawn whole, pixel for pixel.
#include "GcodeRender/GL/OffscreenRenderer.h"
#include "GcodeRender/GL/SceneCamera.h"
#include "tests/support/OpenGLTest.h"

#include "TestScenes.h"

#include "tests/GcodeRender/SceneTestSupport.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <string>
#include <vector>

namespace stratavue {
namespace {

using SteppedPicture = test::OpenGLTest;

// The pixels where two pictures of one size differ.
int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) {
        return a.width() * a.height();
    }
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return differing;
}

TEST_F(SteppedPicture, IsThePictureDrawnWhole)
{
    const QSize frame(320, 240);
    auto stepped = test::makeOffscreen(frame);
    auto whole = test::makeOffscreen(frame);
    ASSERT_NE(stepped, nullptr);
    ASSERT_NE(whole, nullptr);
    auto scene = std::make_shared<PrintJobScene>();
    test::streamIntoScene(test::fixturePath("cube-prusaslicer-0.2mm.gcode"), *scene, glm::vec2(250.0f, 210.0f));
    ASSERT_EQ(scene->layerCount(), 100u);
    const SceneCamera camera = SceneCamera::threeQuarter(scene->cameraTargetPosition(), scene->framingDistance());
    // Another view: the whole picture's renderer draws it between two pictures, so that it keeps nothing
    // the next one could start from.
    const SceneCamera elsewhere =
        SceneCamera::threeQuarter(scene->cameraTargetPosition(), scene->framingDistance() * 1.5f);

    struct Case {
        const char* name;
        bool shadows;
        bool moving; // single-sampled at half size, else multisampled at rest
    };
    for (const Case& c : {Case{"at rest", false, false}, Case{"moving", false, true},
                          Case{"at rest with shadows", true, false}, Case{"moving with shadows", true, true}}) {
        SCOPED_TRACE(c.name);
        StudioStyle studio = scene->studio();
        studio.castsShadow = c.shadows;
        scene->setStudio(studio);
        stepped->setInteractive(c.moving);
        whole->setInteractive(c.moving);
        scene->showLayer(95, 1.0);
        stepped->render(scene, camera);
        // Down two layers, up one, up two, down to a layer drawn in part.
        struct Step {
            std::int64_t layer;
            double fraction;
        };
        for (const Step step : {Step{94, 1.0}, Step{93, 1.0}, Step{94, 1.0}, Step{96, 1.0}, Step{95, 0.5}}) {
            SCOPED_TRACE("layer " + std::to_string(step.layer) + " at " + std::to_string(step.fraction));
            scene->showLayer(step.layer, step.fraction);
            const QImage steppedPicture = stepped->render(scene, camera).copy();
            const RenderStats steppedStats = stepped->lastStats();
            whole->render(scene, elsewhere);
            const QImage wholePicture = whole->render(scene, camera).copy();
            EXPECT_EQ(whole->lastStats().keptItems, 0u);
            EXPECT_EQ(differingPixels(steppedPicture, wholePicture), 0);
            if (!c.shadows) {
                // Without a shadow map fitted to the layers shown, the layers under the step stay as drawn.
                EXPECT_GT(steppedStats.keptItems, 0u);
                EXPECT_LT(steppedStats.keptItems, steppedStats.drawnItems);
            }
            if (differingPixels(steppedPicture, wholePicture) != 0) {
                test::saveArtifact(steppedPicture, std::string("stepped-") + c.name);
                test::saveArtifact(wholePicture, std::string("whole-") + c.name);
            }
        }
    }
}

// A stack of thin slabs on a floor, lit by a shadowing light: the slabs under `settledBelow` settled,
// those up to `shown` drawn. Their widths vary, so that wider slabs shade narrower ones under them.
struct SlabStack {
    static constexpr int slabs = 40;
    static constexpr float pitch = 0.0001f; // a tenth of a millimetre, in metres

    SlabStack()
    {
        floor = test::quadMesh(glm::vec3(0.0f), {0.0f, 0.0f, 0.2f}, {0.2f, 0.0f, 0.0f});
        for (int i = 0; i < slabs; ++i) {
            const float half = 0.08f + 0.005f * static_cast<float>((i * 7) % 5);
            const float low = pitch * static_cast<float>(i);
            slab.push_back(test::boxMesh({-half, low, -half}, {half, low + pitch, half}));
        }
    }

    RenderScene scene(int shown, int settledBelow) const
    {
        RenderScene result;
        result.materials = {test::lit(180, 180, 180, 1.0f), test::lit(232, 131, 58)};
        result.lights = {{{1.0f, 2.0f, 0.5f}, 2800.0f, true}};
        result.meshes.push_back(test::meshInput(floor, 1));
        result.meshes.back().castsShadow = false;
        result.meshes.back().settled = true;
        result.items.push_back(test::wholeMesh(floor, 1, 0));
        for (int i = 0; i < slabs; ++i) {
            const auto id = static_cast<std::uint64_t>(i + 2);
            result.meshes.push_back(test::meshInput(slab[static_cast<std::size_t>(i)], id));
            result.meshes.back().settled = i < settledBelow;
            if (i <= shown) {
                result.items.push_back(test::wholeMesh(slab[static_cast<std::size_t>(i)], id, 1));
            }
        }
        return result;
    }

    test::MeshData floor;
    std::vector<test::MeshData> slab;
};

TEST_F(SteppedPicture, UnderShadowsStartsFromTheSettledCastersMapAndIsThePictureDrawnWhole)
{
    const QSize frame(320, 240);
    auto stepped = test::makeOffscreen(frame);
    ASSERT_NE(stepped, nullptr);
    const SlabStack stack;
    const SceneCamera camera = SceneCamera::threeQuarter({0.0f, 0.002f, 0.0f}, 0.45f);
    stepped->render(stack.scene(37, 32), camera);
    EXPECT_EQ(stepped->lastStats().keptShadowCasters, 0u);

    struct Step {
        int shown;
        int settledBelow;
        std::size_t keptCasters; // the settled slabs when their map is kept
    };
    // Down, down, up, up two, then the settled layers move up: their map is drawn anew, and kept.
    for (const Step step :
         {Step{36, 32, 32}, Step{35, 32, 32}, Step{36, 32, 32}, Step{38, 32, 32}, Step{39, 36, 0}, Step{38, 36, 36}}) {
        SCOPED_TRACE("layer " + std::to_string(step.shown) + ", settled under " + std::to_string(step.settledBelow));
        const RenderScene scene = stack.scene(step.shown, step.settledBelow);
        const QImage steppedPicture = stepped->render(scene, camera).copy();
        const RenderStats steppedStats = stepped->lastStats();
        EXPECT_TRUE(steppedStats.shadowMapUsed);
        EXPECT_TRUE(steppedStats.shadowMapRedrawn);
        EXPECT_EQ(steppedStats.keptShadowCasters, step.keptCasters);
        auto whole = test::makeOffscreen(frame);
        ASSERT_NE(whole, nullptr);
        const QImage wholePicture = whole->render(scene, camera).copy();
        EXPECT_EQ(whole->lastStats().keptShadowCasters, 0u);
        EXPECT_EQ(differingPixels(steppedPicture, wholePicture), 0);
        if (differingPixels(steppedPicture, wholePicture) != 0) {
            test::saveArtifact(steppedPicture, "stepped-slabs-" + std::to_string(step.shown));
            test::saveArtifact(wholePicture, "whole-slabs-" + std::to_string(step.shown));
        }
    }
}

} // namespace
} // namespace stratavue
