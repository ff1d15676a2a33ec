// A picture drawn after a step of the shown layer, from the kept picture of the layers under it, is the
// picture drawn whole, pixel for pixel.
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

} // namespace
} // namespace stratavue
