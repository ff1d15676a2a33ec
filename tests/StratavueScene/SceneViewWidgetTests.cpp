#include "GcodeRender/GL/OpenGLThreads.h"
#include "GcodeRender/GL/SceneDrawList.h"
#include "GcodeRender/GL/SceneRenderer.h"
#include "Stratavue/Scene/SceneViewWidget.h"
#include "tests/support/OpenGLTest.h"

#include "tests/GcodeRenderGL/JobScenes.h"
#include "tests/GcodeRenderGL/TestScenes.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace stratavue {
namespace {

// Whether the view gets an OpenGL context on this platform: xcb under Xvfb does, the offscreen
// platform without a display does not. Asked once, of a view that draws nothing.
bool widgetsHaveOpenGL()
{
    static const bool available = [] {
        SceneViewWidget probe;
        probe.resize(4, 4);
        probe.grabFramebuffer();
        return probe.context() != nullptr && probe.context()->isValid();
    }();
    return available;
}

// The scene view draws in an OpenGL context of its own, which Qt's offscreen platform does not give,
// so ctest runs these tests on the X server that tools/test starts, and started by hand on another
// platform they skip. Where the platform gives the view no OpenGL context, they skip, or fail under CI.
class SceneViewWidgetTest : public test::OpenGLTest {
protected:
    void SetUp() override
    {
        test::ensureApplication();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "drawn in the X11 run (xvfb-run with QT_QPA_PLATFORM=xcb)";
        OpenGLTest::SetUp();
        if (!isReady())
            return;
        if (!widgetsHaveOpenGL())
            STRATAVUE_SKIP_WITHOUT_ENVIRONMENT("no OpenGL context for a widget on the "
                                               << QGuiApplication::platformName().toStdString() << " platform");
    }
};

// A 2 cm box of an unlit red, filling the middle of a three-quarter view of it.
std::shared_ptr<RenderScene> boxScene()
{
    static const test::MeshData box = test::boxMesh({-0.01f, 0.0f, -0.01f}, {0.01f, 0.02f, 0.01f});
    auto scene = std::make_shared<RenderScene>();
    scene->meshes = {test::meshInput(box, 1)};
    scene->materials = {test::unlit(200, 40, 30)};
    scene->items = {test::wholeMesh(box, 1, 0)};
    scene->cameraTarget = {0.0f, 0.01f, 0.0f};
    scene->framingDistance = 0.1f;
    return scene;
}

TEST_F(SceneViewWidgetTest, DrawsTheSceneFromAThreeQuarterView)
{
    const auto scene = boxScene();

    SceneViewWidget view;
    view.resize(320, 240);
    view.setScene(scene);
    EXPECT_NEAR(glm::degrees(view.camera().azimuth), 41.99f, 0.01f);
    EXPECT_NEAR(glm::degrees(view.camera().elevation), 29.14f, 0.01f);
    EXPECT_EQ(view.camera().distance, 0.1f);
    EXPECT_EQ(view.camera().target, scene->cameraTarget);

    const QImage image = view.grabFramebuffer();
    test::saveArtifact(image, "scene-view");
    ASSERT_EQ(image.size(), QSize(320, 240));
    EXPECT_EQ(view.lastStats().glErrors, 0u);
    EXPECT_EQ(view.lastStats().drawnItems, 1u);
    EXPECT_LE(test::channelDistance(image.pixel(0, 0), QColor(30, 36, 48)), 1);
    EXPECT_LE(test::channelDistance(image.pixel(319, 239), QColor(30, 36, 48)), 1);
    EXPECT_LE(test::channelDistance(image.pixel(160, 120), QColor(200, 40, 30)), 2);
}

// Added to a shown window, the view is painted like any widget: the window keeps its native window
// and its raster composition (an OpenGL widget would make Qt recreate the window and start an OpenGL
// compositor, a long hold with a software renderer), and shows the view's picture.
TEST_F(SceneViewWidgetTest, JoinsAShownWindowWithoutRecreatingItAndShowsItsPicture)
{
    const auto scene = boxScene();

    QWidget window;
    window.resize(320, 240);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const WId nativeWindow = window.winId();

    auto* view = new SceneViewWidget(&window);
    view->setGeometry(window.rect());
    view->setScene(scene);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->framesDrawn() > 0; }, 10000));

    EXPECT_EQ(window.winId(), nativeWindow);
    EXPECT_EQ(window.windowHandle()->surfaceType(), QSurface::RasterSurface);
    const QImage shown = window.grab().toImage();
    EXPECT_LE(test::channelDistance(shown.pixel(shown.width() / 2, shown.height() / 2), QColor(200, 40, 30)), 2);
    EXPECT_LE(test::channelDistance(shown.pixel(0, 0), QColor(30, 36, 48)), 1);
}

TEST_F(SceneViewWidgetTest, DrawsAPrintJobSceneAndFollowsIt)
{
    const PrintJob job = test::cubeJob(20);
    auto scene = test::sceneOf(job);
    SceneViewWidget view;
    view.resize(320, 240);
    view.setPrintJobScene(scene);
    EXPECT_EQ(view.camera(), SceneCamera::threeQuarter(scene->cameraTargetPosition(), scene->framingDistance()));

    const QImage image = view.grabFramebuffer();
    test::saveArtifact(image, "scene-view-print-job");
    EXPECT_EQ(view.lastStats().glErrors, 0u);
    EXPECT_GT(view.lastStats().uploadedVertexBytes, 0u);
    const glm::vec3 cube = glm::vec3(scene->contentToWorld() * glm::vec4(125.0f, 105.0f, 4.0f, 1.0f));
    EXPECT_TRUE(
        test::hasHueOf(image.pixel(test::project(view.camera(), image.size(), cube)), scene->studio().filamentColor));

    // Showing fewer layers draws fewer items from the same buffers.
    const std::size_t allItems = view.lastStats().drawnItems;
    scene->showLayer(3, 0.5);
    view.update();
    view.grabFramebuffer();
    EXPECT_EQ(view.lastStats().uploadedVertexBytes + view.lastStats().uploadedIndexBytes, 0u);
    EXPECT_LT(view.lastStats().drawnItems, allItems);

    // A focus moves the camera target: the fixed view follows it at the next paint.
    scene->setFocus(BoundingBox{{115, 95, 0}, {125, 105, 2}}, std::nullopt);
    view.update();
    view.grabFramebuffer();
    EXPECT_EQ(view.camera(), SceneCamera::threeQuarter(scene->cameraTargetPosition(), scene->framingDistance()));

    view.setPrintJobScene(nullptr);
    const QImage empty = view.grabFramebuffer();
    EXPECT_EQ(view.lastStats().drawnItems, 0u);
    EXPECT_LE(test::channelDistance(empty.pixel(160, 120), QColor(30, 36, 48)), 1);
}

TEST_F(SceneViewWidgetTest, ACameraSetByTheCallerStays)
{
    const PrintJob job = test::cubeJob(20);
    auto scene = test::sceneOf(job);
    SceneViewWidget view;
    view.resize(160, 120);
    view.setPrintJobScene(scene);
    SceneCamera chosen = SceneCamera::looking(scene->cameraTargetPosition(), {0.0f, 1.0f, 0.001f}, 0.5f);
    view.setCamera(chosen);
    const std::uint64_t frames = view.framesDrawn();
    view.grabFramebuffer();
    EXPECT_EQ(view.framesDrawn(), frames + 1);
    EXPECT_EQ(view.camera(), chosen);

    // The print moving no longer moves the camera: its owner places it.
    scene->setFocus(BoundingBox{{115, 95, 0}, {125, 105, 2}}, std::nullopt);
    view.update();
    view.grabFramebuffer();
    EXPECT_EQ(view.camera(), chosen);
    view.setPrintJobScene(scene);
    EXPECT_EQ(view.camera(), chosen);
}

TEST_F(SceneViewWidgetTest, WithoutASceneShowsTheBackdrop)
{
    SceneViewWidget view;
    view.resize(64, 48);
    const QImage image = view.grabFramebuffer();
    ASSERT_EQ(image.size(), QSize(64, 48));
    EXPECT_LE(test::channelDistance(image.pixel(32, 24), QColor(30, 36, 48)), 1);
}

// Waits, turning the event loop, until `done` or two minutes have passed.
template <class Done>
bool waitFor(Done done)
{
    const QDeadlineTimer deadline(std::chrono::seconds(120));
    while (!done() && !deadline.hasExpired()) {
        QTest::qWait(5);
    }
    return done();
}

// Shows `view` close to a print of many fine layers, which stay: more than a slice draws on a software
// renderer. True once its picture at rest is complete.
bool showCloseToTallPrint(SceneViewWidget& view, const std::shared_ptr<PrintJobScene>& scene)
{
    view.resize(640, 480);
    view.setPrintJobScene(scene);
    view.setCamera(SceneCamera::threeQuarter(scene->cameraTargetPosition(), scene->framingDistance() * 0.3f));
    view.show();
    return QTest::qWaitForWindowExposed(&view) && waitFor([&view] { return view.showsCompletePicture(); });
}

TEST_F(SceneViewWidgetTest, BuildsABigPictureOverSeveralTurnsWhileTheLastOneShows)
{
    auto scene = test::sceneOf(test::towersJob(300));
    const RenderColor filament = scene->studio().filamentColor;
    SceneViewWidget view;
    ASSERT_TRUE(showCloseToTallPrint(view, scene));
    const auto waitForPicture = [&view] { return waitFor([&view] { return view.showsCompletePicture(); }); };
    const QImage complete = view.grabFramebuffer();
    EXPECT_TRUE(view.showsCompletePicture()) << "a paint with nothing changed keeps the picture";
    EXPECT_GT(test::pixelsWithHueOf(complete, filament), 0);
    test::saveArtifact(complete, "scene-view-tall-print");

    // A turn of the camera starts a new picture; until it is complete the last one stays shown.
    SceneCamera turned = view.camera();
    turned.azimuth += 0.3f;
    view.setCamera(turned);
    const std::uint64_t frames = view.framesDrawn();
    const std::uint64_t slices = view.slicesDrawn();
    const QImage meanwhile = view.grabFramebuffer();
    if (view.showsCompletePicture()) {
        GTEST_SKIP() << "this renderer draws the picture at once (a hardware GPU)";
    }
    EXPECT_EQ(meanwhile, complete);
    ASSERT_TRUE(waitForPicture());
    EXPECT_GT(view.slicesDrawn(), slices + 1) << "drawn in more than one slice";
    EXPECT_EQ(view.framesDrawn(), frames + 1) << "the picture counts once, when complete";
    const QImage next = view.grabFramebuffer();
    EXPECT_NE(next, complete);
    EXPECT_GT(test::pixelsWithHueOf(next, filament), 0);
}

TEST_F(SceneViewWidgetTest, TheFirstPictureOfABigPrintComesBeforeAllOfItIsUploaded)
{
    // Many fine layers seen whole: a moving picture leaves most of them out, and needs only those it keeps.
    auto scene = test::sceneOf(test::towersJob(600));
    SceneDrawList list;
    std::size_t sceneBytes = 0;
    for (const MeshInput& mesh : list.update(scene).meshes) {
        sceneBytes += mesh.vertexCount() * MeshInput::vertexStride + mesh.indexCount() * sizeof(std::uint32_t);
    }
    SceneViewWidget view;
    view.resize(640, 480);
    view.setPrintJobScene(scene);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(waitFor([&] { return view.framesDrawn() > 0; }));
    if (view.showsCompletePicture()) {
        GTEST_SKIP() << "this renderer draws the picture at once (a hardware GPU)";
    }
    const QImage first = view.grabFramebuffer();
    const RenderStats firstStats = view.lastStats();
    EXPECT_LT(firstStats.uploadedVertexBytes + firstStats.uploadedIndexBytes, sceneBytes / 2)
        << "the first picture waited for the layers it leaves out";
    EXPECT_GT(test::pixelsWithHueOf(first, scene->studio().filamentColor), 0) << "it shows the print";

    // The rest arrives on later turns, then the picture at rest.
    ASSERT_TRUE(waitFor([&] { return view.showsCompletePicture(); }));
    EXPECT_GT(test::pixelsWithHueOf(view.grabFramebuffer(), scene->studio().filamentColor), 0);
}

TEST_F(SceneViewWidgetTest, AMovingPictureIsFinishedThenFollowedByOneOfTheLatestView)
{
    auto scene = test::sceneOf(test::towersJob(300));
    SceneViewWidget view;
    ASSERT_TRUE(showCloseToTallPrint(view, scene));
    const QImage atRest = view.grabFramebuffer();

    view.setInteractive(true);
    SceneCamera turned = view.camera();
    turned.azimuth += 0.3f;
    view.setCamera(turned);
    const std::uint64_t frames = view.framesDrawn();
    const QImage meanwhile = view.grabFramebuffer();
    if (view.framesDrawn() != frames) {
        GTEST_SKIP() << "this renderer draws moving pictures at once";
    }
    EXPECT_EQ(meanwhile, atRest) << "the last picture stays shown while the moving one is built";

    // Turned again while that picture is built: it is finished, and one of the newest view follows.
    turned.azimuth += 0.3f;
    view.setCamera(turned);
    ASSERT_TRUE(waitFor([&] { return view.framesDrawn() >= frames + 2; }));
    EXPECT_FALSE(view.showsCompletePicture()) << "moving pictures are not the picture at rest";
    QTest::qWait(200);
    EXPECT_EQ(view.framesDrawn(), frames + 2) << "nothing more while the view stays where it is";
    EXPECT_NE(view.grabFramebuffer(), atRest);

    view.setInteractive(false);
    ASSERT_TRUE(waitFor([&] { return view.showsCompletePicture(); }));
}

// A change laid out in the background: the layers the view's moving picture draws are laid out at once,
// and until the others arrive the view draws moving pictures only, so that no layer shows in its old
// colours; then the picture at rest.
TEST_F(SceneViewWidgetTest, WhileAChangeIsLaidOutInTheBackgroundNoOldColourShows)
{
    auto scene = test::sceneOf(test::towersJob(600));
    std::vector<SceneLayoutJob> handed;
    scene->setQuickPicture(SceneRenderer::interactiveFrameLayers());
    scene->setBackgroundLayouts([&handed](SceneLayoutJob job) { handed.push_back(std::move(job)); });
    const RenderColor filament = scene->studio().filamentColor;
    SceneViewWidget view;
    view.resize(640, 480);
    view.setPrintJobScene(scene);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(waitFor([&view] { return view.showsCompletePicture(); }));
    SceneCamera turned = view.camera();
    turned.azimuth += 0.3f;
    view.setCamera(turned);
    view.grabFramebuffer();
    if (view.showsCompletePicture()) {
        GTEST_SKIP() << "this renderer draws every picture whole, at once (a hardware GPU)";
    }
    ASSERT_TRUE(waitFor([&view] { return view.showsCompletePicture(); }));
    EXPECT_GT(test::pixelsWithHueOf(view.grabFramebuffer(), filament), 0);

    // The risk colours without risks: every segment in the grey of no risk.
    scene->setColorMode(ColorMode::risk);
    ASSERT_EQ(handed.size(), 1u) << "the print is too big for its moving picture to draw all of it";
    const std::uint64_t frames = view.framesDrawn();
    view.update();
    ASSERT_TRUE(waitFor([&] { return view.framesDrawn() > frames; }));
    EXPECT_FALSE(view.showsCompletePicture()) << "a moving picture first";
    const QImage moving = view.grabFramebuffer();
    test::saveArtifact(moving, "scene-view-background-layout-moving");
    EXPECT_EQ(test::pixelsWithHueOf(moving, filament), 0) << "a layer drawn in its old colour";
    const std::uint64_t shown = view.framesDrawn();
    QTest::qWait(300);
    EXPECT_EQ(view.framesDrawn(), shown) << "no picture at rest before the other layers are laid out";
    EXPECT_FALSE(view.showsCompletePicture());

    const std::optional<SceneLayoutJob::Result> result = handed.back().run();
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(scene->adoptLayouts(*result));
    view.update();
    ASSERT_TRUE(waitFor([&view] { return view.showsCompletePicture(); }));
    EXPECT_EQ(test::pixelsWithHueOf(view.grabFramebuffer(), filament), 0);
}

// Memory running out while the view draws (a hostile model can make an allocation of the renderer fail),
// on the thread that draws or on the workers that write the vertices of a mesh too big for a turn: the
// view lets its renderer go and shows its backdrop, as without OpenGL, and the application goes on.
TEST_F(SceneViewWidgetTest, MemoryRunningOutWhileDrawingLeavesTheBackdrop)
{
    struct Case {
        const char* name;
        bool onWorkers;
    };
    for (const Case c : {Case{"on the thread that draws", false}, Case{"on the workers writing vertices", true}}) {
        SCOPED_TRACE(c.name);
        auto scene = boxScene();
        MeshInput& mesh = scene->meshes.front();
        const auto offTheGuiThread = std::make_shared<std::atomic<bool>>(false);
        mesh.vertices = {};
        // A mesh whose writing takes more than a turn's allowance goes to the workers.
        mesh.writtenVertexCount = c.onWorkers ? 400'000 : 24;
        mesh.writerIsSelfContained = c.onWorkers;
        mesh.writeVertices = [gui = std::this_thread::get_id(), offTheGuiThread](std::span<std::byte>) {
            *offTheGuiThread = std::this_thread::get_id() != gui;
            throw std::bad_alloc();
        };

        SceneViewWidget view;
        view.resize(320, 240);
        view.setScene(scene);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        ASSERT_TRUE(waitFor([&view] { return view.ranOutOfMemory(); }));
        if (c.onWorkers) {
            EXPECT_TRUE(*offTheGuiThread) << "the vertices were not written on a worker";
        }
        // It stays so: later paints draw nothing, and show the backdrop.
        view.update();
        QTest::qWait(50);
        EXPECT_TRUE(view.grabFramebuffer().isNull());
        const QImage shown = view.grab().toImage();
        ASSERT_FALSE(shown.isNull());
        test::saveArtifact(shown, c.onWorkers ? "scene-view-out-of-memory-on-workers" : "scene-view-out-of-memory");
        EXPECT_LE(test::channelDistance(shown.pixel(shown.width() / 2, shown.height() / 2), QColor(30, 36, 48)), 1);
        EXPECT_TRUE(view.ranOutOfMemory());
    }
}

// Where OpenGL may run off the GUI thread the view's renderer is made, and draws once, on a worker that
// has the view's context meanwhile; elsewhere on a turn of the GUI thread. Either way the pictures are
// the same, a small scene's and a tall print's alike.
TEST_F(SceneViewWidgetTest, TheRendererMadeOnAWorkerDrawsTheSamePicturesAsOneMadeOnTheGuiThread)
{
    ASSERT_TRUE(openGLOffTheGuiThread()) << "Mesa's GLX under Xvfb allows threaded OpenGL";
    const auto box = boxScene();
    const auto tall = test::sceneOf(test::towersJob(300));
    std::vector<QImage> pictures[2];
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "on the GUI thread" : "on a worker");
        refuseOpenGLOffTheGuiThreadForTesting(refused);
        {
            SceneViewWidget view;
            view.resize(320, 240);
            view.setScene(box);
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            ASSERT_TRUE(waitFor([&view] { return view.showsCompletePicture(); }));
            pictures[refused].push_back(view.grabFramebuffer());
        }
        {
            SceneViewWidget view;
            ASSERT_TRUE(showCloseToTallPrint(view, tall));
            pictures[refused].push_back(view.grabFramebuffer());
        }
        refuseOpenGLOffTheGuiThreadForTesting(false);
    }
    ASSERT_EQ(pictures[0].size(), 2u);
    ASSERT_EQ(pictures[1].size(), 2u);
    EXPECT_EQ(pictures[0][0], pictures[1][0]) << "the box";
    EXPECT_EQ(pictures[0][1], pictures[1][1]) << "the tall print";
    EXPECT_LE(test::channelDistance(pictures[0][0].pixel(160, 120), QColor(200, 40, 30)), 2);
}

// A grab, or the view's end, while the worker still has its context waits for the worker: the grab then
// has the view's buffers made (it shows the backdrop, as any first paint after a resize does) and the
// picture follows; the next view draws as the first did.
TEST_F(SceneViewWidgetTest, AGrabOrTheViewsEndWhileItsRendererIsMadeWaitsForTheWorker)
{
    const auto scene = boxScene();
    const auto madeContext = [](SceneViewWidget& view) {
        view.resize(320, 240);
        view.show();
        return QTest::qWaitForWindowExposed(&view) && waitFor([&view] { return view.context() != nullptr; });
    };
    {
        SceneViewWidget view;
        view.setScene(scene);
        ASSERT_TRUE(madeContext(view));
        QTest::qWait(1); // the turn that hands the context to the worker
        EXPECT_FALSE(view.grabFramebuffer().isNull());
        ASSERT_TRUE(waitFor([&view] { return view.showsCompletePicture(); }));
        EXPECT_LE(test::channelDistance(view.grabFramebuffer().pixel(160, 120), QColor(200, 40, 30)), 2);
    }
    {
        SceneViewWidget view;
        view.setScene(scene);
        ASSERT_TRUE(madeContext(view));
        QTest::qWait(1);
    } // ends with the worker most likely still drawing
    SceneViewWidget next;
    next.setScene(scene);
    next.resize(320, 240);
    next.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
    ASSERT_TRUE(waitFor([&next] { return next.showsCompletePicture(); }));
    EXPECT_LE(test::channelDistance(next.grabFramebuffer().pixel(160, 120), QColor(200, 40, 30)), 2);
}

} // namespace
} // namespace stratavue
