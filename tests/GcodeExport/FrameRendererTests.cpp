/*
 * Exercises the frame renderer against real pixels: frame sizes, the lifetime of returned images,
 * reading a scene now and drawing it later, and the caption drawn on top. The scene tests load a
 * fixture print, hand the scene and a camera to a renderer and compare the images it returns.
 * Several renderers may share one scene, whereas each has its own camera. The caption tests need
 * no renderer, because drawOverlay paints straight into a QImage, here a uniform grey one where
 * each touched pixel can be told apart.
 */
#include "GcodeExport/ExportError.h"
#include "GcodeExport/ExportScene.h"
#include "GcodeExport/FrameRenderer.h"
#include "GcodeExport/RiskReportExporter.h"
#include "GcodeRender/PrintJobScene.h"
#include "tests/GcodeExport/DrawingApplication.h"
#include "tests/support/JobFactory.h"
#include "tests/support/RequiredEnvironment.h"
#include "tests/support/TestArtifacts.h"

#include <QColor>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace stratavue {
namespace {

// A frame renderer of that size, or none with the test skipped (failed under CI) when this machine
// cannot draw with OpenGL.
std::optional<FrameRenderer> makeRenderer(PixelSize wanted)
{
    // Comes first because constructing the renderer needs the drawing application in place.
    test::ensureDrawingApplication();
    try {
        return std::make_optional<FrameRenderer>(wanted);
    } catch (const ExportError& error) {
        // Only the lack of a usable context becomes an empty result. Other errors pass through, so
        // a real failure is not mistaken for a missing environment. The skip itself is left to the
        // caller, which must check before using the renderer.
        if (error.code() != ExportError::Code::metalUnavailable)
            throw;
    }
    return std::nullopt;
}

// Gives null when the fixture cannot be loaded, so callers assert on the result before
// dereferencing it.
std::shared_ptr<const PrintJobScene> fixtureScene(std::string_view name)
{
    const auto job = test::loadFixtureJob(name);
    if (!job)
        return nullptr;
    return RiskReportExporter::snapshotScene(*job, StudioStyle::defaultStyle(), RiskOverlay{},
                                             glm::vec2(250.0f, 210.0f));
}

SceneCamera framing(const PrintJobScene& scene)
{
    return SceneCamera::threeQuarter(scene.cameraTargetPosition(), scene.framingDistance());
}

// Odd sides drop to the even number below, 1081 to 1080 and 479 to 478, and a side of 1, which
// would drop to 0, is raised to 2.
TEST(FrameRenderer, FramesHaveEvenSidesOfAtLeastTwo)
{
    struct Case {
        PixelSize wanted;
        PixelSize drawn;
    };
    const Case cases[] = {
        {{1081, 1921}, {1080, 1920}}, {{641, 479}, {640, 478}}, {{1, 3}, {2, 2}}, {{64, 48}, {64, 48}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wanted.width << "x" << c.wanted.height);
        auto renderer = makeRenderer(c.wanted);
        if (!renderer)
            STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("no OpenGL 3.3 core context on this machine");
        EXPECT_EQ(renderer->size(), c.drawn);
        const QImage frame = renderer->render();
        EXPECT_EQ(frame.size(), QSize(static_cast<int>(c.drawn.width), static_cast<int>(c.drawn.height)));
        EXPECT_EQ(frame.format(), QImage::Format_RGB32);
    }
}

TEST(FrameRenderer, DrawsThePrintAndKeepsEachFrameItsCallerHolds)
{
    auto renderer = makeRenderer({640, 360});
    if (!renderer)
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("no OpenGL 3.3 core context on this machine");
    const QImage empty = renderer->render();
    EXPECT_FALSE(test::hasDrawing(empty)) << "without a scene only the backdrop shows";

    const auto scene = fixtureScene("bracket-prusaslicer-0.2mm.gcode");
    ASSERT_TRUE(scene);
    renderer->setScene(scene);
    renderer->setCamera(framing(*scene));
    const QImage first = renderer->render();
    // A deep copy is essential: QImage shares its pixels on plain assignment, so a mere second
    // handle would change along with the first and the later comparison could not notice an
    // overwritten frame.
    const QImage firstCopy = first.copy();
    EXPECT_TRUE(test::hasDrawing(first));

    SceneCamera closer = framing(*scene);
    closer.distance *= 0.5f;
    renderer->setCamera(closer);
    // Not const, unlike the first frame, because the caption is painted into it below.
    QImage second = renderer->render();
    EXPECT_NE(second, first) << "the camera moved";
    EXPECT_EQ(first, firstCopy) << "the next frame was drawn into a frame the caller still holds";

    FrameRenderer::drawOverlay(second, QStringLiteral("Couche 75 / 150 · 42 min"), 36, 34);
    test::keepPicture(first, QStringLiteral("GcodeExport"), QStringLiteral("frame-three-quarter"));
    test::keepPicture(second, QStringLiteral("GcodeExport"), QStringLiteral("frame-closer-with-caption"));
}

// A frame read while the scene showed some layers is drawn as it was then, to the pixel, by whichever renderer read
// it, after the scene has moved on to other layers.
TEST(FrameRenderer, AFrameReadIsDrawnAsTheSceneShowedItWhenRead)
{
    auto first = makeRenderer({320, 240});
    auto second = makeRenderer({320, 240});
    if (!first || !second)
        STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("no OpenGL 3.3 core context on this machine");
    const auto job = test::loadFixtureJob("cube-cura-0.2mm.gcode");
    ASSERT_TRUE(job);
    const std::shared_ptr<PrintJobScene> scene =
        makeExportScene(*job, StudioStyle::defaultStyle(), glm::vec2(220.0f, 220.0f), job->layers);
    scene->showAllLayers();
    const auto last = std::int64_t(scene->layerCount()) - 1;
    // Keeps the three shown layers distinct: with last at 9 or more, last / 2 is at least 4 and
    // cannot coincide with layer 3.
    ASSERT_GT(last, 8);
    struct Shown {
        std::int64_t layer;
        double fraction;
        float turn; // of the camera, radians
    };
    const Shown shown[] = {{last / 2, 0.5, 0.0f}, {last, 1.0, 0.6f}, {3, 0.25, 1.2f}};
    // Moves the scene both renderers share, but the camera of only the one passed in. Calling it
    // for one renderer therefore changes what the other would draw next, unless that one has
    // already read its frame.
    const auto show = [&](const Shown& frame, FrameRenderer& renderer) {
        scene->showLayer(frame.layer, frame.fraction);
        SceneCamera camera = framing(*scene);
        camera.azimuth += frame.turn;
        renderer.setCamera(camera);
    };
    first->setScene(scene);
    second->setScene(scene);
    // Reference pictures, each drawn directly while the scene is in that state, and copied so that
    // they do not depend on the renderer's frames.
    std::vector<QImage> expected;
    for (const Shown& frame : shown) {
        show(frame, *first);
        expected.push_back(first->render().copy());
    }
    // Neighbouring states must look different, or a renderer that used the wrong one could still
    // pass.
    EXPECT_NE(expected[0], expected[1]);
    EXPECT_NE(expected[1], expected[2]);

    // The order is the point of the test. Each renderer reads its state before the scene moves on,
    // and drawing starts only once the scene shows the third one. renderRead must then return the
    // state that was read, while render follows the current one.
    show(shown[0], *second);
    second->readScene();
    show(shown[1], *first);
    first->readScene();
    show(shown[2], *first);
    EXPECT_EQ(second->renderRead(), expected[0]) << "drawn by a renderer that had drawn nothing yet";
    EXPECT_EQ(first->renderRead(), expected[1]) << "drawn after the scene and the camera moved on";
    EXPECT_EQ(first->render(), expected[2]);
}

// A uniform mid-grey frame, so that whatever the overlay touches shows.
QImage greyFrame(int width, int height)
{
    QImage frame(width, height, QImage::Format_RGB32);
    frame.fill(QColor(128, 128, 128));
    return frame;
}

// Every channel must be well below the 128 of the grey background. Values from 100 to 127 count as
// neither darkened nor untouched, so a faintly blended edge pixel satisfies neither check.
bool darkened(const QImage& frame, int x, int y)
{
    const QColor pixel = frame.pixelColor(x, y);
    return pixel.red() < 100 && pixel.green() < 100 && pixel.blue() < 100;
}

bool untouched(const QImage& frame, int x, int y) { return frame.pixelColor(x, y) == QColor(128, 128, 128); }

// The background's lightness of 128 is far below the limit of 200, so on a grey frame only what
// the overlay painted can count.
int brightPixels(const QImage& frame)
{
    int count = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            count += frame.pixelColor(x, y).lightness() > 200 ? 1 : 0;
    return count;
}

TEST(FrameRenderer, TheCaptionBoxStartsTwentyFourPixelsFromTheBottomLeftCorner)
{
    test::ensureDrawingApplication();
    QImage frame = greyFrame(640, 200);
    FrameRenderer::drawOverlay(frame, QStringLiteral("Couche 12 / 150"), 36, 34);
    // Rows count downwards from 0, so the last one is height - 1, and distances from the bottom
    // are subtracted from it.
    const int bottom = frame.height() - 1;

    // The box's straight edges: 24 pixels in from the left and from the bottom.
    EXPECT_TRUE(darkened(frame, 24, bottom - 60)) << "left edge of the box";
    EXPECT_TRUE(untouched(frame, 22, bottom - 60)) << "left of the box";
    EXPECT_TRUE(darkened(frame, 60, bottom - 24)) << "bottom edge of the box";
    EXPECT_TRUE(untouched(frame, 60, bottom - 22)) << "below the box";
    // This point lies on both the left and the bottom edge, so a square corner would have darkened
    // it.
    EXPECT_TRUE(untouched(frame, 24, bottom - 24)) << "the corner is rounded";
    EXPECT_TRUE(untouched(frame, 630, bottom - 60)) << "a short caption leaves the right side alone";
    EXPECT_TRUE(untouched(frame, 60, 5)) << "nor the top";
    EXPECT_GT(brightPixels(frame), 100) << "the text is drawn in white";
    test::keepPicture(frame, QStringLiteral("GcodeExport"), QStringLiteral("caption-on-grey"));
}

TEST(FrameRenderer, ACaptionWiderThanTheFrameIsClipped)
{
    test::ensureDrawingApplication();
    QImage frame = greyFrame(640, 120);
    FrameRenderer::drawOverlay(
        frame, QStringLiteral("Couche 1 234 / 5 678 · 12 h 34 min · une légende bien trop longue"), 36, 34);
    const int bottom = frame.height() - 1;
    EXPECT_TRUE(untouched(frame, 22, bottom - 40));
    // The sample may fall on the box or on a bright letter, so either is accepted.
    EXPECT_TRUE(darkened(frame, 24, bottom - 40) || frame.pixelColor(24, bottom - 40).lightness() > 200);
    // Column 639 is the last of the frame. Any change there shows the box reaching the edge, and
    // the size check after it shows that the image was not widened to fit.
    EXPECT_FALSE(untouched(frame, 639, bottom - 40)) << "the box runs off the right edge";
    EXPECT_EQ(frame.size(), QSize(640, 120));
}

} // namespace
} // namespace stratavue
