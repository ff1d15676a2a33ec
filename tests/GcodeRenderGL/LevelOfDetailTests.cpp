// Pictures of a print of many fine layers: at rest and while moving, a software renderer leaves out
// layers finer than a pixel and draws the kept ones as bands; the pictures must still be the print's.
#include "GcodeRender/GL/OffscreenRenderer.h"
#include "GcodeRender/GL/RenderTarget.h"
#include "GcodeRender/GL/SceneCamera.h"
#include "GcodeRender/GL/SceneDrawList.h"
#include "GcodeRender/GL/SceneRenderer.h"
#include "tests/support/OpenGLTest.h"
#include "tests/support/RequiredEnvironment.h"

#include "GLContextTest.h"
#include "JobScenes.h"
#include "PictureDifference.h"
#include "TestScenes.h"

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace stratavue {
namespace {

const std::shared_ptr<PrintJobScene>& towers()
{
    static const std::shared_ptr<PrintJobScene> scene = test::sceneOf(test::towersJob());
    return scene;
}

SceneCamera defaultView(const PrintJobScene& scene)
{
    return SceneCamera::threeQuarter(scene.cameraTargetPosition(), scene.framingDistance());
}

// The towers print, every layer shown, drawn off screen at 640 x 480.
class LevelOfDetail : public test::OpenGLTest {
protected:
    void SetUp() override
    {
        OpenGLTest::SetUp();
        if (!isReady())
            return;
        renderer = test::makeOffscreen(QSize(640, 480));
        ASSERT_NE(renderer, nullptr);
        scene->showAllLayers();
    }

    // The moving frame of `shown` from `camera` covers what the every-layer picture covers, within 10 %;
    // the three pictures are kept as "<print>-moving-<case>", "-at-rest-" and "-every-layer-".
    void expectMovingFrameCovers(const std::shared_ptr<PrintJobScene>& shown, const SceneCamera& camera,
                                 const std::string& print, const char* caseName)
    {
        renderer->setInteractive(false);
        renderer->setLevelOfDetail(false);
        const QImage full = renderer->render(shown, camera).copy();
        renderer->setLevelOfDetail(true);
        const QImage atRest = renderer->render(shown, camera).copy();
        renderer->setInteractive(true);
        const QImage moving = renderer->render(shown, camera).copy();
        EXPECT_GT(renderer->lastStats().sparseItems, 0u); // layers were left out
        renderer->setInteractive(false);
        const int fullCover = test::pixelsWithHueOf(full, filament);
        const int movingCover = test::pixelsWithHueOf(moving, filament);
        ASSERT_GT(fullCover, 640 * 480 / 100);
        EXPECT_NEAR(static_cast<double>(movingCover) / fullCover, 1.0, 0.10) << movingCover << " against " << fullCover;
        const std::string name = artifactName(caseName);
        test::saveArtifact(moving, print + "-moving-" + name);
        test::saveArtifact(atRest, print + "-at-rest-" + name);
        test::saveArtifact(full, print + "-every-layer-" + name);
    }

    // A case's name as a file name: words joined by hyphens, without commas.
    static std::string artifactName(std::string name)
    {
        std::replace(name.begin(), name.end(), ' ', '-');
        name.erase(std::remove(name.begin(), name.end(), ','), name.end());
        return name;
    }

    std::unique_ptr<OffscreenRenderer> renderer;
    const std::shared_ptr<PrintJobScene>& scene = towers();
    const RenderColor filament = scene->studio().filamentColor;
};

TEST_F(LevelOfDetail, ThePictureAtRestIsTheEveryLayerPicture)
{
    SceneCamera close = defaultView(*scene);
    close.distance *= 0.3f;
    struct Case {
        const char* name;
        SceneCamera camera;
        bool thinned; // whether layers are left out at this distance
    };
    const Case cases[] = {{"default framing", defaultView(*scene), true}, {"zoomed in close", close, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer->setLevelOfDetail(false);
        const QImage every = renderer->render(scene, c.camera).copy();
        EXPECT_EQ(renderer->lastStats().sparseItems, 0u);
        renderer->setLevelOfDetail(true);
        const QImage atRest = renderer->render(scene, c.camera).copy();
        EXPECT_EQ(renderer->lastStats().sparseItems > 0, c.thinned) << renderer->lastStats().sparseItems;
        const test::PictureDifference difference = test::pictureDifference(every, atRest, filament);
        EXPECT_GT(difference.printPixels, 640 * 480 / 50);
        EXPECT_LE(difference.share(), 0.02) << difference.differing << " of " << difference.printPixels;
        std::printf("%s: %d of %d print pixels differ\n", c.name, difference.differing, difference.printPixels);
        const std::string name = artifactName(c.name);
        test::saveArtifact(atRest, "towers-at-rest-" + name);
        test::saveArtifact(every, "towers-every-layer-" + name);
    }
}

// A frame of a portrait video (1080 x 1920) of the finished print. At the default framing its pixels are
// finer than the layers but the shadow map's soft edge is not: only the map leaves layers out. Farther,
// several layers share a pixel row and the frame too leaves layers out. Either picture must still be the
// every-layer one.
TEST_F(LevelOfDetail, APortraitVideoFrameIsTheEveryLayerPicture)
{
    const QSize portrait(1080, 1920);
    const std::unique_ptr<OffscreenRenderer> video = test::makeOffscreen(portrait);
    ASSERT_NE(video, nullptr);
    SceneCamera far = defaultView(*scene);
    far.distance *= 4.0f;
    struct Case {
        const char* name;
        SceneCamera camera;
        bool thinned; // whether the frame itself leaves layers out
    };
    const Case cases[] = {{"default framing", defaultView(*scene), false}, {"far", far, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        video->setLevelOfDetail(false);
        const QImage every = video->render(scene, c.camera).copy();
        video->setLevelOfDetail(true);
        const QImage thinned = video->render(scene, c.camera).copy();
        EXPECT_EQ(video->lastStats().sparseItems > 0, c.thinned) << video->lastStats().sparseItems;
        EXPECT_TRUE(video->lastStats().shadowMapUsed);
        EXPECT_EQ(video->lastStats().glErrors, 0u);
        const test::PictureDifference difference = test::pictureDifference(every, thinned, filament);
        EXPECT_GT(difference.printPixels, portrait.width() * portrait.height() / 100);
        EXPECT_LE(difference.share(), 0.02) << difference.differing << " of " << difference.printPixels;
        std::printf("%s: %d of %d print pixels differ\n", c.name, difference.differing, difference.printPixels);
        const std::string name = artifactName(c.name);
        test::saveArtifact(thinned, "towers-video-thinned-" + name);
        test::saveArtifact(every, "towers-video-every-layer-" + name);
    }
}

TEST_F(LevelOfDetail, TheMovingFrameCoversWhatTheFullFrameCovers)
{
    const glm::vec3 target = scene->cameraTargetPosition();
    const float distance = scene->framingDistance();
    struct Case {
        const char* name;
        SceneCamera camera;
    };
    const Case cases[] = {
        {"front", SceneCamera::looking(target, {0.0f, 0.05f, 1.0f}, distance * 0.6f)},
        {"side", SceneCamera::looking(target, {1.0f, 0.05f, 0.0f}, distance * 0.6f)},
        {"above", SceneCamera::looking(target, {0.0f, 1.0f, 0.02f}, distance * 0.6f)},
        {"three-quarter", defaultView(*scene)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectMovingFrameCovers(scene, c.camera, "towers", c.name);
    }
}

const std::shared_ptr<PrintJobScene>& deck()
{
    static const std::shared_ptr<PrintJobScene> scene = test::sceneOf(test::deckJob());
    return scene;
}

// The deck print, every layer shown, drawn off screen at 640 x 480.
class DeckLevelOfDetail : public LevelOfDetail {
protected:
    void SetUp() override
    {
        LevelOfDetail::SetUp();
        if (!isReady())
            return;
        deckScene->showAllLayers();
    }

    const std::shared_ptr<PrintJobScene>& deckScene = deck();
};

TEST_F(DeckLevelOfDetail, ATopSurfaceUnderLaterLayersShowsAtRest)
{
    const glm::vec3 target = deckScene->cameraTargetPosition();
    const float distance = deckScene->framingDistance();
    struct Case {
        const char* name;
        SceneCamera camera;
    };
    // From above, where the deck's top is most of the print's pixels.
    const Case cases[] = {{"above", SceneCamera::looking(target, {0.0f, 1.0f, 0.02f}, distance * 0.8f)},
                          {"above, closer", SceneCamera::looking(target, {0.1f, 1.0f, 0.1f}, distance * 0.6f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer->setLevelOfDetail(false);
        const QImage every = renderer->render(deckScene, c.camera).copy();
        renderer->setLevelOfDetail(true);
        const QImage atRest = renderer->render(deckScene, c.camera).copy();
        EXPECT_GT(renderer->lastStats().sparseItems, 0u); // layers were left out
        const test::PictureDifference difference = test::pictureDifference(every, atRest, filament);
        EXPECT_GT(difference.printPixels, 640 * 480 / 50);
        EXPECT_LE(difference.share(), 0.02) << difference.differing << " of " << difference.printPixels;
        const std::string name = artifactName(c.name);
        test::saveArtifact(atRest, "deck-at-rest-" + name);
        test::saveArtifact(every, "deck-every-layer-" + name);
    }
}

TEST_F(DeckLevelOfDetail, SupportsPrintedBetweenTheObjectsLayersStayInTheMovingFrame)
{
    const glm::vec3 target = deckScene->cameraTargetPosition();
    const float distance = deckScene->framingDistance();
    struct Case {
        const char* name;
        SceneCamera camera;
    };
    // Nearly level, so that the lines of supports behind each other hide no gap between kept layers.
    const Case cases[] = {
        {"front", SceneCamera::looking(target, {0.0f, 0.01f, 1.0f}, distance)},
        {"back", SceneCamera::looking(target, {0.0f, 0.01f, -1.0f}, distance)},
        {"side", SceneCamera::looking(target, {-1.0f, 0.01f, 0.0f}, distance)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectMovingFrameCovers(deckScene, c.camera, "deck", c.name);
    }
}

const std::shared_ptr<PrintJobScene>& openBox()
{
    static const std::shared_ptr<PrintJobScene> scene = test::sceneOf(test::openBoxJob());
    return scene;
}

// The open box, every layer shown, or shown up to a layer as the replay shows it.
class OpenBoxLevelOfDetail : public LevelOfDetail {
protected:
    void SetUp() override
    {
        LevelOfDetail::SetUp();
        if (!isReady())
            return;
        boxScene->showAllLayers();
    }

    const std::shared_ptr<PrintJobScene>& boxScene = openBox();
};

// Moving, the box keeps its shape: its top stays open on the tube inside, its walls keep their shade;
// the picture differs from the one at rest in at most a tenth of the print's pixels. From the side the
// picture at rest sees between its flat lines of fuzzy filament, which a moving frame's bands close:
// there the two differ in the grain of the wall (a third of its pixels), not in its shape.
TEST_F(OpenBoxLevelOfDetail, TheMovingPictureIsThePictureAtRest)
{
    const glm::vec3 target = boxScene->cameraTargetPosition();
    const float distance = boxScene->framingDistance();
    struct Case {
        const char* name;
        SceneCamera camera;
        std::int64_t shownLayer; // -1: every layer
        double share;            // of the print's pixels that may differ
    };
    const Case cases[] = {
        {"three-quarter", defaultView(*boxScene), -1, 0.10},
        {"side", SceneCamera::looking(target, {1.0f, 0.08f, 0.2f}, distance * 0.7f), -1, 0.35},
        {"above", SceneCamera::looking(target, {0.05f, 1.0f, 0.1f}, distance * 0.7f), -1, 0.10},
        {"three-quarter, replay at four fifths", defaultView(*boxScene), 480, 0.10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.shownLayer < 0) {
            boxScene->showAllLayers();
        } else {
            boxScene->showLayer(c.shownLayer, 1.0);
        }
        renderer->setInteractive(false);
        const QImage atRest = renderer->render(boxScene, c.camera).copy();
        renderer->setInteractive(true);
        const QImage moving = renderer->render(boxScene, c.camera).copy();
        EXPECT_GT(renderer->lastStats().sparseItems, 0u); // layers were left out
        EXPECT_TRUE(renderer->lastStats().shadowMapUsed);
        EXPECT_FALSE(renderer->lastStats().shadowMapRedrawn); // the same layers: the map drawn at rest
        renderer->setInteractive(false);
        QImage marked;
        const test::PictureDifference difference = test::pictureDifference(atRest, moving, filament, &marked);
        EXPECT_GT(difference.printPixels, 640 * 480 / 50);
        EXPECT_LE(difference.share(), c.share) << difference.differing << " of " << difference.printPixels;
        std::printf("%s: %d of %d print pixels differ\n", c.name, difference.differing, difference.printPixels);
        const std::string name = artifactName(c.name);
        test::saveArtifact(marked, "open-box-differing-" + name);
        test::saveArtifact(moving, "open-box-moving-" + name);
        test::saveArtifact(atRest, "open-box-at-rest-" + name);
    }
    boxScene->showAllLayers();
}

// The resolved picture of `target`, top row first.
QImage readBack(QOpenGLFunctions_3_3_Core& gl, const RenderTarget& target)
{
    QImage image(target.size(), QImage::Format_RGBA8888);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, target.resolvedFramebuffer());
    gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glReadPixels(0, 0, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return image.mirrored();
}

class SlicedFrame : public test::GLContextTest {};

TEST_F(SlicedFrame, BuiltInSlicesItIsThePictureDrawnAtOnce)
{
    const auto& scene = towers();
    scene->showAllLayers();
    SceneRenderer renderer;
    RenderTarget target(*gl, QSize(320, 240));
    SceneDrawList list;
    const SceneCamera camera = defaultView(*scene);
    renderer.render(list.update(scene), camera, target.size(), target.drawFramebuffer());
    RenderStats stats = renderer.lastStats();
    target.resolve(stats);
    const QImage atOnce = readBack(*gl, target);
    ASSERT_TRUE(stats.shadowMapUsed);

    // After a layer step and back, the shadow map is drawn again within the slices.
    scene->showLayer(static_cast<std::int64_t>(scene->layerCount()) - 2, 1.0);
    renderer.render(list.update(scene), camera, target.size(), target.drawFramebuffer());
    scene->showAllLayers();
    renderer.beginFrame(list.update(scene), camera, target.size(), target.drawFramebuffer());
    EXPECT_TRUE(renderer.frameInProgress());
    int slices = 1;
    while (!renderer.continueFrame(std::chrono::milliseconds(1))) {
        // Between slices the context draws elsewhere, as a view presenting its last picture does.
        gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl->glUseProgram(0);
        gl->glDisable(GL_DEPTH_TEST);
        gl->glEnable(GL_BLEND);
        ASSERT_LT(++slices, 100000);
    }
    EXPECT_FALSE(renderer.frameInProgress());
    EXPECT_GT(slices, 2);
    stats = renderer.lastStats();
    EXPECT_TRUE(stats.shadowMapRedrawn);
    target.resolve(stats);
    const QImage sliced = readBack(*gl, target);
    int differing = 0;
    for (int y = 0; y < atOnce.height(); ++y) {
        for (int x = 0; x < atOnce.width(); ++x) {
            differing += test::nearColour(atOnce.pixel(x, y), sliced.pixel(x, y), 2) ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);

    // A frame dropped half way leaves nothing behind: the next one drawn at once is the same picture.
    scene->showLayer(10, 0.5);
    renderer.beginFrame(list.update(scene), camera, target.size(), target.drawFramebuffer());
    renderer.continueFrame(std::chrono::milliseconds(1));
    scene->showAllLayers();
    renderer.render(list.update(scene), camera, target.size(), target.drawFramebuffer());
    EXPECT_FALSE(renderer.frameInProgress());
    stats = renderer.lastStats();
    target.resolve(stats);
    EXPECT_EQ(readBack(*gl, target), atOnce);
}

// A view makes the shadow map on a turn of its own, before its first frame: the frame is the one a
// renderer that made its map with the frame draws.
TEST_F(SlicedFrame, AShadowMapMadeAheadShadesAsOneMadeWithTheFrame)
{
    const auto& scene = towers();
    scene->showAllLayers();
    const SceneCamera camera = defaultView(*scene);
    RenderTarget target(*gl, QSize(320, 240));
    const auto picture = [&](bool mapAhead) {
        SceneRenderer renderer;
        if (mapAhead) {
            renderer.makeShadowMap();
            renderer.makeShadowMap(); // once is enough; again changes nothing
        }
        SceneDrawList list;
        renderer.render(list.update(scene), camera, target.size(), target.drawFramebuffer());
        RenderStats stats = renderer.lastStats();
        EXPECT_TRUE(stats.shadowMapUsed);
        target.resolve(stats);
        return readBack(*gl, target);
    };
    EXPECT_EQ(picture(true), picture(false));
}

} // namespace
} // namespace stratavue
