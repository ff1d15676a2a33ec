#include "Stratavue/Scene/ScenePreview.h"

#include "GcodeRender/GL/OpenGLThreads.h"
#include "GcodeRender/PrintJobScene.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Scene/ColorLegendCard.h"
#include "Stratavue/Scene/OpenGLDriverWarmUp.h"
#include "Stratavue/Scene/SceneNavigationHint.h"
#include "Stratavue/Scene/SceneStrings.h"
#include "Stratavue/Scene/SectionCutControls.h"

#include "tests/GcodeRenderGL/JobScenes.h"
#include "tests/StratavuePlayer/PlayerFixture.h"
#include "tests/support/OpenGLTest.h"
#include "tests/support/PrintedShare.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

using namespace stratavue;

namespace {

// The view draws in an OpenGL context of its own: it needs a windowing platform (xcb under Xvfb)
// and an OpenGL 3.3 core context.
// ctest runs these tests only on X11 (ScenePreview.OnXvfb); started by hand on another platform,
// they skip.
class ScenePreviewTest : public test::OpenGLTest {
protected:
    void SetUp() override
    {
        test::ensureApplication();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "drawn in the X11 run (xvfb-run with QT_QPA_PLATFORM=xcb)";
        OpenGLTest::SetUp();
    }
};

// Where a world point lands in the view, top-left origin.
QPointF project(const SceneCamera& camera, QSizeF size, glm::vec3 world)
{
    const glm::vec4 clip =
        camera.projectionMatrix(float(size.width() / size.height())) * camera.viewMatrix() * glm::vec4(world, 1.0f);
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    return {(ndc.x + 1.0) * 0.5 * size.width(), (1.0 - ndc.y) * 0.5 * size.height()};
}

void move(QWidget& view, QPointF at, Qt::MouseButtons buttons = Qt::NoButton)
{
    QMouseEvent event(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
}

void click(QWidget& view, QEvent::Type type, QPointF at)
{
    QMouseEvent press(type, at, view.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&view, &release);
}

struct Preview {
    test::PlayerFixture fixture{"bracket-prusaslicer-0.2mm.gcode"};
    ScenePreview view;

    Preview()
    {
        view.resize(960, 640);
        view.setScene(fixture.scene);
        view.setPresentKinds(fixture.job->presentKinds());
        view.setPlayer(fixture.controller.get(), &fixture.view);
        view.show();
        view.activateWindow();
        QApplication::setActiveWindow(&view);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
    }
    PlayerController& controller() { return *fixture.controller; }
    DocumentViewState& viewState() { return fixture.view; }
    QImage picture()
    {
        QCoreApplication::processEvents();
        return view.grab().toImage();
    }
};

// Waits until the view has drawn no frame for a while (the frame at rest may follow the first ones
// late on a loaded machine); returns the frame count then.
template <class View>
std::uint64_t steadyFrameCount(const View& view)
{
    // Quiet for two checks in a row: the frame at rest is asked for 250 ms after the last move, and
    // its timer and paint event may both come late.
    // A picture built in slices counts as drawn once complete: its slices keep the view busy meanwhile.
    // On a loaded machine the first picture, or the rest that ends a move, may come after a pause
    // longer than the quiet this waits for: those are waited for first.
    (void)QTest::qWaitFor([&view] { return view.framesDrawn() > 0 && !view.isInteractive(); }, 30000);
    std::uint64_t frames = view.framesDrawn();
    std::uint64_t slices = view.slicesDrawn();
    int quietChecks = 0;
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    while (quietChecks < 2 && !deadline.hasExpired()) {
        QTest::qWait(300);
        const std::uint64_t now = view.framesDrawn();
        const std::uint64_t slicesNow = view.slicesDrawn();
        quietChecks = now == frames && slicesNow == slices ? quietChecks + 1 : 0;
        frames = now;
        slices = slicesNow;
    }
    return frames;
}

// Whether each frame the view put on the screen was a quick (interactive) one, in order, counted at
// the paint that showed it; a test may make the view's resizes slow, as a window held meanwhile.
class FrameRecorder : public QObject {
public:
    explicit FrameRecorder(ScenePreview& view) : view_(view) { view_.installEventFilter(this); }
    std::vector<bool> quick;
    std::chrono::milliseconds resizeCost{0}; // added to each resize of the view

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &view_ || (event->type() != QEvent::Paint && event->type() != QEvent::Resize))
            return false;
        const bool resize = event->type() == QEvent::Resize;
        const bool interactive = view_.isInteractive();
        const std::uint64_t before = view_.framesDrawn();
        inResize_ += resize ? 1 : 0;
        static_cast<QObject*>(&view_)->event(event);
        inResize_ -= resize ? 1 : 0;
        if (resize && resizeCost.count() > 0) // as a first frame that uploads a big scene
            QThread::msleep(static_cast<unsigned long>(resizeCost.count()));
        if (!resize && inResize_ == 0 && view_.framesDrawn() != before)
            quick.push_back(interactive);
        return true;
    }

private:
    ScenePreview& view_;
    int inResize_ = 0;
};

} // namespace

TEST_F(ScenePreviewTest, ViewpointsFrameThePrintAndScreenshotsAreKept)
{
    Preview p;
    ASSERT_FALSE(p.fixture.job->layers.empty());
    const float framing = p.fixture.scene->framingDistance();
    struct Case {
        Viewpoint viewpoint;
        float elevationDegrees;
    };
    for (const Case& c :
         {Case{Viewpoint::isometric, 29.14f}, Case{Viewpoint::top, 89.94f}, Case{Viewpoint::front, 4.57f}}) {
        SCOPED_TRACE(toString(c.viewpoint));
        p.viewState().setViewpoint(c.viewpoint);
        EXPECT_NEAR(glm::degrees(p.view.camera().elevation), c.elevationDegrees, 0.01f);
        EXPECT_EQ(p.view.camera().distance, framing);
        EXPECT_EQ(p.view.camera().target, p.fixture.scene->cameraTargetPosition());
        steadyFrameCount(p.view); // the screenshot shows the print at rest, not the plate before it
        const QImage image = p.picture();
        ASSERT_EQ(image.size(), p.view.size() * image.devicePixelRatio());
        EXPECT_GT(test::pixelsWithHueOf(image, p.fixture.scene->studio().filamentColor), 0);
        test::keepPicture(image, QStringLiteral("StratavueApp"),
                          QStringLiteral("scene-") + QString::fromUtf8(toString(c.viewpoint).data()));
        // The print is framed: its bounds' centre lands inside the view, and the near plane clips nothing of it.
        const auto bounds = p.fixture.scene->worldBounds();
        ASSERT_TRUE(bounds);
        const QPointF centre = project(p.view.camera(), QSizeF(p.view.size()), (bounds->min + bounds->max) * 0.5f);
        EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(p.view.size())).contains(centre));
        for (const glm::vec3& corner : bounds->corners()) {
            EXPECT_GT(glm::distance(p.view.camera().eyePosition(), corner), p.view.camera().nearPlane());
        }
    }
    EXPECT_EQ(p.view.legendCard().rows().size(), 1u) << "filament legend";
    EXPECT_TRUE(p.view.navigationHint().isVisible());
    EXPECT_EQ(p.view.accessibleName(), AppStrings::sceneAccessibilityLabel());

    // The cut bar shows over the scene while the cut is on.
    p.viewState().setViewpoint(Viewpoint::isometric);
    ASSERT_NE(p.view.cutControls(), nullptr);
    EXPECT_FALSE(p.view.cutControls()->isVisible());
    p.controller().setCutEnabled(true);
    EXPECT_TRUE(p.view.cutControls()->isVisible());
    EXPECT_EQ(p.view.cutControls()->y(), ScenePreview::overlayMargin);
    EXPECT_NEAR(p.view.cutControls()->geometry().center().x(), p.view.width() / 2, 1);
    // A drag on the bar's own background does not turn the scene under it.
    const SceneCamera before = p.view.camera();
    QWidget& bar = *p.view.cutControls();
    const QPointF edge(3, bar.height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, edge, bar.mapToGlobal(edge), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&bar, &press);
    QMouseEvent drag(QEvent::MouseMove, edge + QPointF(30, 0), bar.mapToGlobal(edge + QPointF(30, 0)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &drag);
    EXPECT_EQ(p.view.camera(), before);
    p.controller().setColorMode(ColorMode::movement);
    test::keepPicture(p.picture(), QStringLiteral("StratavueApp"), QStringLiteral("scene-cut"));
    EXPECT_GT(p.view.legendCard().rows().size(), 1u) << "movement legend";
    p.controller().setCutEnabled(false);
    EXPECT_FALSE(p.view.cutControls()->isVisible());
}

namespace {

// Filament-coloured pixels along the picture's four edges, `band` pixels deep.
int filamentPixelsOnTheBorder(const QImage& image, const RenderColor& filament, int band = 2)
{
    const int w = image.width();
    const int h = image.height();
    int count = 0;
    for (const QRect& strip :
         {QRect(0, 0, w, band), QRect(0, h - band, w, band), QRect(0, 0, band, h), QRect(w - band, 0, band, h)})
        count += test::pixelsWithHueOf(image.copy(strip), filament);
    return count;
}

// The print without the untyped lines a start script lays along the plate's edge, which the
// framing leaves out: what is left is the printed print, skirt and brim included.
PrintJob withoutUntypedLines(const PrintJob& job)
{
    PrintJob kept = job;
    for (Layer& layer : kept.layers) {
        std::vector<Segment> segments;
        for (const Segment& segment : layer.segments) {
            if (segment.kind != SegmentKind::unknown)
                segments.push_back(segment);
        }
        layer = test::layerAt(layer.id, layer.z, std::move(segments), layer.startTime);
    }
    return kept;
}

} // namespace

// A print just opened stands whole in its view, skirt and brim included, from each viewpoint: in the
// document window's view at 1280 × 800 and in a narrow comparison pane. Where the largest side's
// distance already frames it, that distance stays.
TEST_F(ScenePreviewTest, APrintJustOpenedStandsWholeInItsView)
{
    struct Shape {
        const char* name;
        QSize size;
    };
    // The 3D view of a document window on a 1280 × 800 screen, and a pane of the comparison
    // window at its smallest.
    const Shape shapes[] = {{"document", QSize(624, 634)}, {"narrow-pane", QSize(300, 560)}};
    const char* files[] = {"cube-prusaslicer-0.2mm.gcode",     "cube-cura-0.2mm.gcode",
                           "bracket-prusaslicer-0.2mm.gcode",  "bracket-cura-0.2mm-supports.gcode",
                           "examples/temperature-tower.gcode", "examples/vase.gcode"};
    int steppedBack = 0;
    int cutAtLargestSide = 0;
    for (const char* file : files) {
        SCOPED_TRACE(file);
        test::PlayerFixture fixture{file};
        ASSERT_FALSE(fixture.job->layers.empty());
        const PrintJobScene& scene = *fixture.scene;
        // The printed print alone, as drawn: framed the same, filament in the view, none on its edges.
        test::PlayerFixture printed{withoutUntypedLines(*fixture.job)};
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(shape.name);
            ScenePreview view;
            view.resize(shape.size);
            view.setScene(fixture.scene);
            for (const Viewpoint viewpoint : {Viewpoint::top, Viewpoint::front, Viewpoint::isometric}) {
                SCOPED_TRACE(toString(viewpoint));
                view.setViewpoint(viewpoint);
                const SceneCamera camera = view.camera();
                // The rule's share of the half-view, not merely every corner in view: a margin is kept.
                const double share = test::printedShare(scene, camera, QSizeF(shape.size));
                EXPECT_LE(share, PrintJobScene::framedShare + 1e-3) << "the printed print within its share";
                EXPECT_GE(camera.distance, scene.framingDistance());
                SceneCamera largestSide = camera;
                largestSide.distance = scene.framingDistance();
                const double shareAtLargestSide = test::printedShare(scene, largestSide, QSizeF(shape.size));
                if (shareAtLargestSide <= PrintJobScene::framedShare) {
                    EXPECT_EQ(camera.distance, scene.framingDistance()) << "the largest side's distance fits";
                } else {
                    // Stepped back about as far as the share asks (the skirt and brim are framed too),
                    // not much farther.
                    EXPECT_GT(share, PrintJobScene::framedShare * 0.9) << "stepped back to the share";
                    ++steppedBack;
                }
                cutAtLargestSide += shareAtLargestSide > 1.0 ? 1 : 0;
            }
            ScenePreview printedView;
            printedView.resize(shape.size);
            printedView.setScene(printed.scene);
            printedView.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&printedView));
            EXPECT_NEAR(printedView.camera().distance, view.camera().distance, 1e-4f * view.camera().distance);
            steadyFrameCount(printedView);
            QCoreApplication::processEvents();
            const QImage picture = printedView.grab().toImage();
            EXPECT_GT(test::pixelsWithHueOf(picture, scene.studio().filamentColor), 0);
            EXPECT_EQ(filamentPixelsOnTheBorder(picture, scene.studio().filamentColor), 0);
            const QString name = QFileInfo(QString::fromUtf8(file)).completeBaseName();
            test::keepPicture(picture, QStringLiteral("StratavueApp"),
                              QStringLiteral("framed-") + name + QLatin1Char('-') + QString::fromUtf8(shape.name));
        }
    }
    EXPECT_GT(steppedBack, 0) << "some prints stand back from the largest side's distance";
    EXPECT_GT(cutAtLargestSide, 0) << "the largest side's distance alone cuts some of these prints";
}

// A view the user has not moved frames the print again when its shape changes; a moved one stays.
TEST_F(ScenePreviewTest, AResizedViewFramesAgainUntilTheUserMovesIt)
{
    test::PlayerFixture fixture{"cube-cura-0.2mm.gcode"};
    ScenePreview view;
    view.resize(900, 560);
    view.setScene(fixture.scene);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const float wide = view.camera().distance;
    view.resize(300, 560);
    const float narrow = view.camera().distance;
    EXPECT_GT(narrow, wide);
    EXPECT_LE(test::printedShare(*fixture.scene, view.camera(), QSizeF(300, 560)), PrintJobScene::framedShare + 1e-3);
    view.zoom(1.0f);
    const float zoomed = view.camera().distance;
    view.resize(900, 560);
    EXPECT_EQ(view.camera().distance, zoomed);
    // The zoom's limits follow the framing of the view's shape.
    for (int i = 0; i < 10; ++i)
        view.zoom(-3.0f);
    EXPECT_NEAR(view.camera().distance, SceneNavigator::farthestFraming * wide, 1e-5f);
}

TEST_F(ScenePreviewTest, HoverNamesTheLayerWithoutDrawingAFrame)
{
    Preview p;
    p.picture();
    // Let the window settle: what it draws from here on is what the hover costs.
    const std::uint64_t frames = steadyFrameCount(p.view);
    ASSERT_GT(frames, 0u);

    const auto bounds = p.fixture.scene->worldBounds();
    ASSERT_TRUE(bounds);
    const QPointF onPrint = project(p.view.camera(), QSizeF(p.view.size()), (bounds->min + bounds->max) * 0.5f);
    move(p.view, onPrint);
    ASSERT_TRUE(p.view.hoverBubble().content());
    EXPECT_TRUE(p.view.hoverBubble().content()->text.startsWith(QStringLiteral("Couche ")));
    EXPECT_TRUE(p.view.hoverBubble().isShowingBubble());
    const QString firstText = p.view.hoverBubble().content()->text;
    for (int i = 1; i <= 20; ++i)
        move(p.view, onPrint + QPointF(i, i / 2));
    QTest::qWait(200);
    EXPECT_EQ(p.view.framesDrawn(), frames) << "hovering draws no GL frame";
    EXPECT_FALSE(firstText.isEmpty());
    test::keepPicture(p.picture(), QStringLiteral("StratavueApp"), QStringLiteral("scene-hover"));

    // Above the print, the line of sight misses its bounds: no bubble.
    move(p.view, QPointF(p.view.width() / 2.0, 5));
    EXPECT_FALSE(p.view.hoverBubble().content());
    EXPECT_FALSE(p.view.hoverBubble().isShowingBubble());

    // Showing an earlier layer cuts the box there: the bubble never names a layer above the current one.
    p.fixture.controller->playback().seek(2);
    p.fixture.controller->applyPlayback();
    move(p.view, onPrint);
    if (p.view.hoverBubble().content()) {
        EXPECT_TRUE(p.view.hoverBubble().content()->text.startsWith(QStringLiteral("Couche 3/")) ||
                    p.view.hoverBubble().content()->text.startsWith(QStringLiteral("Couche 1/")) ||
                    p.view.hoverBubble().content()->text.startsWith(QStringLiteral("Couche 2/")))
            << p.view.hoverBubble().content()->text.toStdString();
    }

    // A press hides it.
    move(p.view, onPrint);
    click(p.view, QEvent::MouseButtonPress, onPrint);
    EXPECT_FALSE(p.view.hoverBubble().content());
}

TEST_F(ScenePreviewTest, GesturesAndRequestsMoveTheCamera)
{
    Preview p;
    const SceneCamera framed = p.view.camera();
    QSignalSpy doubleClicks(&p.view, &ScenePreview::doubleClicked);
    QSignalSpy interacting(&p.view, &ScenePreview::interactingChanged);

    // Drag to orbit, then zoom from the menu twice with the same steps.
    click(p.view, QEvent::MouseButtonPress, QPointF(100, 100));
    const QPointF start(100, 100);
    QMouseEvent press(QEvent::MouseButtonPress, start, p.view.mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&p.view, &press);
    move(p.view, QPointF(110, 100), Qt::LeftButton);
    EXPECT_TRUE(p.view.isInteracting());
    EXPECT_NEAR(p.view.camera().azimuth, framed.azimuth - 0.08f, 1e-5f);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(110, 100), p.view.mapToGlobal(QPointF(110, 100)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&p.view, &release);
    EXPECT_FALSE(p.view.isInteracting());
    EXPECT_GE(interacting.count(), 2);

    p.viewState().zoom(1.0f);
    const float once = p.view.camera().distance;
    EXPECT_NEAR(once, framed.distance / (1.12f * 1.12f), 1e-6f);
    p.viewState().zoom(1.0f);
    EXPECT_LT(p.view.camera().distance, once) << "a new serial zooms again";

    // Recentre from the menu, then a double click after panning.
    p.viewState().requestRecenter();
    EXPECT_EQ(p.view.camera(), framed);
    p.view.pan({50.0f, 20.0f});
    EXPECT_NE(p.view.camera().pan, glm::vec3(0.0f));
    click(p.view, QEvent::MouseButtonPress, QPointF(200, 200));
    click(p.view, QEvent::MouseButtonDblClick, QPointF(200, 200));
    EXPECT_EQ(doubleClicks.count(), 1);
    EXPECT_EQ(p.view.camera(), framed);

    // The session's token reframes too; the player going away leaves the view usable.
    p.view.zoom(-2.0f);
    p.view.setSessionRecenterToken(1);
    EXPECT_EQ(p.view.camera(), framed);
    p.fixture.controller.reset();
    EXPECT_EQ(p.view.player(), nullptr);
    EXPECT_EQ(p.view.cutControls(), nullptr);
    move(p.view, QPointF(300, 300));
    EXPECT_FALSE(p.view.hoverBubble().content());
}

TEST_F(ScenePreviewTest, ALayerStepDrawsAQuickFrameFirstAndTheFullOneOnceItRests)
{
    Preview p;
    p.picture();
    steadyFrameCount(p.view);
    ASSERT_FALSE(p.view.isInteractive());
    FrameRecorder frames(p.view);
    for (const int layer : {3, 4, 2}) {
        SCOPED_TRACE(layer);
        frames.quick.clear();
        p.controller().playback().seek(layer);
        p.controller().applyPlayback();
        EXPECT_TRUE(p.view.isInteractive()) << "a layer step moves the view";
        steadyFrameCount(p.view);
        ASSERT_GE(frames.quick.size(), 2u);
        EXPECT_TRUE(frames.quick.front()) << "the step's first frame is a quick one";
        EXPECT_FALSE(frames.quick.back()) << "the view at rest draws its full frame";
        EXPECT_EQ(std::count(frames.quick.begin(), frames.quick.end(), false), 1);
        EXPECT_FALSE(p.view.isInteractive());
    }
}

// After a click in the view, plain ← and → step the player's layers; modified arrows are the
// menus' and other keys go on to the window.
TEST_F(ScenePreviewTest, PlainArrowsStepTheLayersAfterAClick)
{
    Preview p;
    p.controller().playback().seek(5);
    p.controller().applyPlayback();
    click(p.view, QEvent::MouseButtonPress, QPointF(300, 300));
    ASSERT_TRUE(p.view.hasFocus()) << "a click gives the view the keys";
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool accepted;
        int layer;
    };
    const std::vector<Case> cases{
        {"right", Qt::Key_Right, Qt::NoModifier, true, 6},
        {"right again", Qt::Key_Right, Qt::NoModifier, true, 7},
        {"left", Qt::Key_Left, Qt::NoModifier, true, 6},
        {"keypad left", Qt::Key_Left, Qt::KeypadModifier, true, 5},
        {"shift right is not a step", Qt::Key_Right, Qt::ShiftModifier, false, 5},
        {"up is not a step", Qt::Key_Up, Qt::NoModifier, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        QApplication::sendEvent(&p.view, &event);
        EXPECT_EQ(event.isAccepted(), c.accepted);
        EXPECT_EQ(p.controller().playback().currentLayer(), c.layer);
        EXPECT_EQ(p.controller().appliedProgress()->layer, c.layer) << "the scene follows";
    }
}

TEST_F(ScenePreviewTest, PlayerCallsThatChangeNothingDrawnDrawNoFrame)
{
    Preview p;
    p.picture();
    const std::uint64_t frames = steadyFrameCount(p.view);
    ASSERT_EQ(p.controller().colorMode(), ColorMode::filament);

    // The risks of a finished analysis colour nothing while another colour mode shows.
    Risk risk;
    risk.id = Uuid::random();
    risk.severity = Severity::critical;
    risk.layerRange = LayerRange{2, 3};
    risk.segments = {SegmentRef(2, 0), SegmentRef(2, 1)};
    p.controller().applyRisks(std::vector<Risk>{risk});
    // The same colour mode written again, and the same layer shown again.
    p.controller().setColorMode(ColorMode::filament);
    p.controller().applyPlayback();
    EXPECT_EQ(steadyFrameCount(p.view), frames) << "an unchanged view keeps its picture";

    // Shown in the risk colours, they are drawn.
    p.controller().setColorMode(ColorMode::risk);
    EXPECT_GT(steadyFrameCount(p.view), frames);
}

TEST_F(ScenePreviewTest, AViewLateToDrawStillShowsAQuickFrameFirst)
{
    test::PlayerFixture fixture("bracket-prusaslicer-0.2mm.gcode");
    ScenePreview view;
    FrameRecorder frames(view);
    view.resize(960, 640);
    view.setScene(fixture.scene);
    view.setPlayer(fixture.controller.get(), &fixture.view);
    // The window is busy for longer than the view waits to rest (a big scene arriving) before the
    // view is first shown.
    QThread::msleep(2 * ScenePreview::restDelay);
    QCoreApplication::processEvents();
    // The window is held again as the view is shown at its size, before its first frame.
    frames.resizeCost = std::chrono::milliseconds(2 * ScenePreview::restDelay);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // On a loaded machine the first picture may come after a pause longer than steadyFrameCount's.
    ASSERT_TRUE(QTest::qWaitFor([&frames] { return !frames.quick.empty(); }, 30000));
    steadyFrameCount(view);
    ASSERT_GE(frames.quick.size(), 2u);
    EXPECT_TRUE(frames.quick.front()) << "the first picture is a quick frame";
    EXPECT_FALSE(frames.quick.back());
    EXPECT_EQ(std::count(frames.quick.begin(), frames.quick.end(), false), 1);

    // A new size is drawn quickly too, then in full.
    frames.resizeCost = std::chrono::milliseconds(0);
    frames.quick.clear();
    view.resize(800, 600);
    ASSERT_TRUE(QTest::qWaitFor([&frames] { return !frames.quick.empty(); }, 30000));
    steadyFrameCount(view);
    ASSERT_GE(frames.quick.size(), 2u);
    EXPECT_TRUE(frames.quick.front());
    EXPECT_EQ(std::count(frames.quick.begin(), frames.quick.end(), false), 1);
}

namespace {

// In which of the window's repaints a readout and the view were painted first after a moment.
class RepaintOrder : public QObject {
public:
    RepaintOrder(QWidget& window, QWidget& readout, QWidget& view) : window_(window), readout_(readout), view_(view)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~RepaintOrder() override { QCoreApplication::instance()->removeEventFilter(this); }
    std::optional<int> readoutRepaint;
    std::optional<int> viewRepaint;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::UpdateRequest)
            ++repaints_;
        if (event->type() == QEvent::Paint && watched == &readout_ && !readoutRepaint)
            readoutRepaint = repaints_;
        if (event->type() == QEvent::Paint && watched == &view_ && !viewRepaint)
            viewRepaint = repaints_;
        return false;
    }

private:
    QWidget& window_;
    QWidget& readout_;
    QWidget& view_;
    int repaints_ = 0;
};

} // namespace

TEST_F(ScenePreviewTest, ALayerStepShowsTheRestOfTheWindowBeforeTheViewsFrame)
{
    test::PlayerFixture fixture("bracket-prusaslicer-0.2mm.gcode");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* readout = new QLabel(&window);
    auto* view = new ScenePreview(&window);
    layout->addWidget(readout);
    layout->addWidget(view, 1);
    view->setScene(fixture.scene);
    view->setPlayer(fixture.controller.get(), &fixture.view);
    // A readout of the layer, as the transport bar has.
    PlaybackViewModel& playback = fixture.controller->playback();
    QObject::connect(&playback, &PlaybackViewModel::progressChanged, readout,
                     [&] { readout->setText(QString::number(playback.currentLayer())); });
    window.resize(960, 640);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    steadyFrameCount(*view);

    for (const int layer : {3, 7}) {
        SCOPED_TRACE(layer);
        RepaintOrder order(window, *readout, *view);
        playback.seek(layer);
        fixture.controller->applyPlayback();
        ASSERT_TRUE(QTest::qWaitFor([&] { return order.readoutRepaint && order.viewRepaint; }, 10000));
        EXPECT_LT(*order.readoutRepaint, *order.viewRepaint) << "the readout reaches the screen before the frame";
        steadyFrameCount(*view);
    }
}

namespace {

// The driver is loaded ahead on a worker only where the platform lets OpenGL run off the GUI thread;
// elsewhere the worker draws nothing and the first view loads it, on the GUI thread, as it would
// without the warm-up.
TEST_F(ScenePreviewTest, LoadsTheDriverAheadOnlyWhereOpenGLMayRunOffTheGuiThread)
{
    ASSERT_TRUE(openGLOffTheGuiThread()) << "Mesa's GLX under Xvfb allows threaded OpenGL";
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "allowed");
        refuseOpenGLOffTheGuiThreadForTesting(refused);
        QObject owner;
        OpenGLDriverWarmUp warmUp(&owner);
        std::optional<bool> drew;
        warmUp.start([&drew](bool d) { drew = d; });
        EXPECT_TRUE(warmUp.started());
        EXPECT_TRUE(QTest::qWaitFor([&drew] { return drew.has_value(); }, 60000));
        refuseOpenGLOffTheGuiThreadForTesting(false);
        EXPECT_EQ(drew, std::optional<bool>(!refused));
    }
}

} // namespace
