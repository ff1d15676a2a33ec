/*
 * Draws small hand-built scenes off screen and checks the returned pixels and the renderer's
 * counters against values worked out on the CPU. A test builds meshes, lists them with materials,
 * lights and items in a scene, and passes it through the fixture's `draw`, which also checks for
 * GL errors. The picture comes back as a reference into a buffer that the next frame overwrites,
 * so a test reads its pixels before drawing again or takes a copy. The later tests share a stack
 * of layers whose items change while its meshes stay, to tell uploading from drawing.
 */
#include "GcodeRender/GL/OffscreenRenderer.h"
#include "GcodeRender/GL/SceneRenderer.h"
#include "GcodeRender/GL/SrgbColor.h"
#include "tests/support/OpenGLTest.h"

#include "TestScenes.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <limits>

namespace stratavue {
namespace {

using test::boxMesh;
using test::channelDistance;
using test::countDiffering;
using test::MeshData;
using test::meshInput;
using test::quadMesh;
using test::wholeMesh;

// The tests write pixel positions for this size by hand: (160, 120) is the middle and (319, 239)
// the last corner. Another size would mean changing them too.
const QSize frame(320, 240);
// The backdrop of a default `RenderScene`: the scenes here set none, yet their empty pixels are
// compared with this colour.
const QColor backdropColor(30, 36, 48);

// sRGB byte of a linear value.
int encoded(float linear) { return static_cast<int>(std::lround(linearToSrgb(linear) * 255.0f)); }
// Inverse of `encoded`. Expected shades are computed on linear values between the two, since the
// renderer lights and blends in linear light.
float decoded(int byte) { return srgbToLinear(static_cast<float>(byte) / 255.0f); }

// A new renderer for each test, so that counters of uploads and shadow map redraws start from a
// renderer that has drawn nothing.
class OffscreenRendererTest : public test::OpenGLTest {
protected:
    void SetUp() override
    {
        // The base class comes first because it decides whether OpenGL can be used. If it is not
        // ready, `renderer` stays null.
        OpenGLTest::SetUp();
        if (!isReady())
            return;
        renderer = test::makeOffscreen(frame);
        // A fatal failure in `SetUp` keeps GoogleTest from running the test body, so the tests use
        // `renderer` without checking it.
        ASSERT_NE(renderer, nullptr);
    }

    // Returns the renderer's own image, not a copy: the next `draw` changes what the reference
    // shows. Take `.copy()` to compare two pictures. An `artifact` name also saves the picture;
    // null saves nothing.
    const QImage& draw(const RenderScene& scene, const SceneCamera& camera, const char* artifact = nullptr)
    {
        const QImage& image = renderer->render(scene, camera);
        EXPECT_EQ(renderer->lastStats().glErrors, 0u);
        if (artifact != nullptr) {
            test::saveArtifact(image, artifact);
        }
        return image;
    }

    // Camera on the +z side of the origin, looking at it.
    static SceneCamera front(float distance = 0.1f)
    {
        return SceneCamera::looking(glm::vec3(0.0f), {0.0f, 0.0f, 1.0f}, distance);
    }

    std::unique_ptr<OffscreenRenderer> renderer;
};

// `frameSize` is called without a renderer, so this is a plain `TEST` that needs no OpenGL.
TEST(OffscreenRendererSize, RoundsDownToEvenSidesOfAtLeastTwo)
{
    struct Case {
        const char* name;
        QSize wanted, expected;
    };
    // Odd sides lose one pixel (1081 becomes 1080). A side of 1 would round down to 0, so it is
    // raised to 2, as are zero and negative sides.
    const Case cases[] = {
        {"even", {1080, 1920}, {1080, 1920}},
        {"odd", {1081, 1921}, {1080, 1920}},
        {"odd small", {641, 479}, {640, 478}},
        {"tiny", {1, 3}, {2, 2}},
        {"none", {0, -4}, {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OffscreenRenderer::frameSize(c.wanted), c.expected);
    }
}

TEST_F(OffscreenRendererTest, RendersOddSizesAtTheirEvenSize)
{
    // Replaces the fixture's renderer, which `draw` then uses. 33 × 17 must come out as 32 × 16.
    renderer = test::makeOffscreen({33, 17});
    ASSERT_NE(renderer, nullptr);
    // A scene without meshes or items still gives a full picture of backdrop.
    const QImage& image = draw(RenderScene{}, front());
    EXPECT_EQ(image.size(), QSize(32, 16));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    // Format_RGB32 keeps a pixel as one 32-bit 0xffRRGGBB value, so in little-endian memory blue
    // is byte 0, red byte 2 and the opaque alpha byte 3.
    const uchar* bytes = image.constScanLine(0);
    EXPECT_EQ(bytes[0], 48); // blue first
    EXPECT_EQ(bytes[2], 30);
    EXPECT_EQ(bytes[3], 255);
    EXPECT_LE(channelDistance(image.pixel(0, 0), backdropColor), 1);
}

TEST_F(OffscreenRendererTest, BackdropAtTheCornersAndTheBoxInTheMiddle)
{
    const MeshData box = boxMesh(glm::vec3(-0.01f), glm::vec3(0.01f));
    RenderScene scene;
    scene.meshes = {meshInput(box, 1)};
    // Unlit, so the face shows the material's colour itself and the scene needs no lights.
    scene.materials = {test::unlit(200, 40, 30)};
    scene.items = {wholeMesh(box, 1, 0)};
    const QImage& image = draw(scene, SceneCamera::threeQuarter(glm::vec3(0.0f), 0.1f), "box-unlit");
    ASSERT_EQ(image.size(), frame);
    for (QPoint corner : {QPoint(0, 0), QPoint(319, 0), QPoint(0, 239), QPoint(319, 239)}) {
        // Packs both coordinates into one number for the failure message: (319, 239) reads 319239.
        SCOPED_TRACE(corner.x() * 1000 + corner.y());
        EXPECT_LE(channelDistance(image.pixel(corner), backdropColor), 1);
        EXPECT_EQ(qAlpha(image.pixel(corner)), 255);
    }
    EXPECT_LE(channelDistance(image.pixel(160, 120), QColor(200, 40, 30)), 2);
    // Multisampling leaves blended pixels along the silhouette.
    int blended = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Far from both pure colours means a mix of the two. The margin of 8 keeps rounding of
            // either colour from counting.
            blended += channelDistance(p, backdropColor) > 8 && channelDistance(p, QColor(200, 40, 30)) > 8 ? 1 : 0;
        }
    }
    EXPECT_GT(blended, 50);
}

TEST_F(OffscreenRendererTest, EveryFrameReturnsWhatThatCallDrew)
{
    // The read-back goes through a ring of pixel buffers: no call may see an older frame.
    const MeshData box = boxMesh(glm::vec3(-0.01f), glm::vec3(0.01f));
    RenderScene scene;
    scene.meshes = {meshInput(box, 1)};
    scene.materials = {test::unlit(200, 40, 30), test::unlit(30, 60, 220)};
    const QColor colors[] = {QColor(200, 40, 30), QColor(30, 60, 220)};
    const uchar* firstBits = nullptr;
    for (int frameIndex = 0; frameIndex < 7; ++frameIndex) {
        SCOPED_TRACE(frameIndex);
        // Frames 1 and 4 are blue, the others red. A picture one frame late would show red at
        // frame 1; one two frames late would show blue at frame 3.
        const int material = frameIndex % 3 == 1 ? 1 : 0;
        scene.items = {wholeMesh(box, 1, static_cast<std::uint32_t>(material))};
        const QImage& image = draw(scene, front());
        EXPECT_LE(channelDistance(image.pixel(160, 120), colors[material]), 2);
        if (firstBits == nullptr) {
            firstBits = image.constBits();
        }
        // `constBits` leaves the image as it is, whereas `bits` could detach it and change the
        // address.
        EXPECT_EQ(image.constBits(), firstBits); // the same buffer every time
    }
    // A caption drawn on a returned frame stays until the next frame replaces it.
    QImage& captioned = renderer->render(scene, front());
    // Writes into the renderer's own image. The corner holds nothing but backdrop, so the white
    // pixel would survive a frame that rewrote just the pixels its meshes cover.
    captioned.setPixel(0, 0, qRgb(255, 255, 255));
    EXPECT_EQ(renderer->render(scene, front()).pixel(0, 0), qRgb(30, 36, 48));
}

TEST_F(OffscreenRendererTest, RowsRunTopToBottom)
{
    // Lies wholly above the point the camera looks at. OpenGL reads pixels bottom row first, so
    // without a flip the box would be counted in the lower half.
    const MeshData box = boxMesh({-0.005f, 0.015f, -0.005f}, {0.005f, 0.025f, 0.005f});
    RenderScene scene;
    scene.meshes = {meshInput(box, 1)};
    scene.materials = {test::unlit(250, 250, 250)};
    scene.items = {wholeMesh(box, 1, 0)};
    const QImage& image = draw(scene, front());
    int top = 0;
    int bottom = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (channelDistance(image.pixel(x, y), QColor(250, 250, 250)) <= 4) {
                (y < image.height() / 2 ? top : bottom) += 1;
            }
        }
    }
    EXPECT_GT(top, 100);
    EXPECT_EQ(bottom, 0);
}

TEST_F(OffscreenRendererTest, LightingOfAFaceTurnedToTheLightAndOfOneTurnedAway)
{
    // One light from +x of radiance 1. Roughness 1 makes the highlight a flat 0.04.
    const MeshData box = boxMesh(glm::vec3(-0.01f), glm::vec3(0.01f));
    RenderScene scene;
    scene.meshes = {meshInput(box, 1)};
    scene.materials = {test::lit(200, 200, 200, 1.0f)};
    scene.items = {wholeMesh(box, 1, 0)};
    // The direction points from the scene towards the light: the face lit here is the one that
    // looks along +x.
    scene.lights = {{{1.0f, 0.0f, 0.0f}, 3000.0f, false}};
    const float albedo = decoded(200);

    const QImage& lit = draw(scene, SceneCamera::looking(glm::vec3(0.0f), {1.0f, 0.0f, 0.0f}, 0.1f), "face-lit");
    // The diffuse share is 0.96, what the 0.04 highlight leaves. Albedo 200 is about 0.578 linear,
    // so 0.578 × (0.15 + 0.96) + 0.04 = 0.681, which encodes to 215.
    const int litExpected = encoded(albedo * (SceneRenderer::ambientIntensity + 0.96f) + 0.04f);
    // Must stay before the next `draw`, which overwrites the image behind `lit`.
    EXPECT_LE(channelDistance(lit.pixel(160, 120), QColor(litExpected, litExpected, litExpected)), 3);

    // The face turned away from every light keeps the ambient share: 0.15 of its albedo, not black.
    const QImage& away = draw(scene, SceneCamera::looking(glm::vec3(0.0f), {-1.0f, 0.0f, 0.0f}, 0.1f), "face-ambient");
    // Pins the constant itself. The lit shade above follows `ambientIntensity`, but the expected
    // 83 below is worked out from a literal 0.15.
    EXPECT_EQ(SceneRenderer::ambientIntensity, 0.15f);
    const int ambientExpected = encoded(albedo * 0.15f);
    EXPECT_EQ(ambientExpected, 83);
    EXPECT_LE(channelDistance(away.pixel(160, 120), QColor(ambientExpected, ambientExpected, ambientExpected)), 3);
}

TEST_F(OffscreenRendererTest, TransparentItemsTintWhatLiesBehindThem)
{
    // The quad faces along the cross product of its two edge vectors: x × y is +z, towards the
    // front camera. Swapping them would turn it away, and a one-sided material would not show.
    const MeshData wall = quadMesh({0.0f, 0.0f, -0.02f}, {0.1f, 0.0f, 0.0f}, {0.0f, 0.1f, 0.0f});
    const MeshData marker = quadMesh({0.0f, 0.0f, 0.01f}, {0.01f, 0.0f, 0.0f}, {0.0f, 0.01f, 0.0f});
    RenderScene scene;
    scene.meshes = {meshInput(wall, 1), meshInput(marker, 2)};
    scene.materials = {test::unlit(200, 200, 200), test::unlit(217, 68, 63, 0.35f)};
    // The transparent item comes first in the list; it must still be drawn after the opaque one.
    scene.items = {wholeMesh(marker, 2, 1), wholeMesh(wall, 1, 0)};
    const QImage& image = draw(scene, front(), "transparent-tint");
    // Mixes linear values, not bytes. For green, 68 over 200 at 0.35 gives 169; mixing the bytes
    // would give 154, well outside the tolerance of 3.
    const auto blend = [](int over, int under) { return encoded(0.35f * decoded(over) + 0.65f * decoded(under)); };
    const QColor expected(blend(217, 200), blend(68, 200), blend(63, 200));
    EXPECT_LE(channelDistance(image.pixel(160, 120), expected), 3);
    // A point of the wall beside the marker, which must keep its own colour.
    EXPECT_LE(channelDistance(image.pixel(20, 120), QColor(200, 200, 200)), 2);
}

TEST_F(OffscreenRendererTest, TransparentItemsBlendBackToFront)
{
    // Two overlapping tints: the nearer one must end up on top whatever the item order.
    const MeshData wall = quadMesh({0.0f, 0.0f, -0.02f}, {0.1f, 0.0f, 0.0f}, {0.0f, 0.1f, 0.0f});
    const MeshData nearTint = quadMesh({0.0f, 0.0f, 0.01f}, {0.01f, 0.0f, 0.0f}, {0.0f, 0.01f, 0.0f});
    const MeshData farTint = quadMesh({0.0f, 0.0f, 0.0f}, {0.01f, 0.0f, 0.0f}, {0.0f, 0.01f, 0.0f});
    RenderScene scene;
    scene.meshes = {meshInput(wall, 1), meshInput(nearTint, 2), meshInput(farTint, 3)};
    scene.materials = {test::unlit(0, 0, 0), test::unlit(255, 0, 0, 0.5f), test::unlit(0, 0, 255, 0.5f)};
    // The nearer tint is listed before the farther one and the wall last, so drawing in list order
    // would give a wrong picture.
    scene.items = {wholeMesh(nearTint, 2, 1), wholeMesh(farTint, 3, 2), wholeMesh(wall, 1, 0)};
    const QImage& image = draw(scene, front());
    // Far blue first: 0.5 blue; then near red: 0.5 red + 0.25 blue.
    const QColor expected(encoded(0.5f), 0, encoded(0.25f));
    EXPECT_LE(channelDistance(image.pixel(160, 120), expected), 3);
}

TEST_F(OffscreenRendererTest, TwoSidedMaterialsShowAndLightTheirBackFaces)
{
    // A quad facing away from the camera, lit from the camera's side.
    const MeshData quad = quadMesh(glm::vec3(0.0f), {0.0f, 0.02f, 0.0f}, {0.02f, 0.0f, 0.0f});
    // Guards the set-up: a quad facing the camera would make the two-sided half of the test prove
    // nothing.
    ASSERT_LT(quad.vertices[0].normal.z, 0.0f);
    RenderScene scene;
    scene.meshes = {meshInput(quad, 1)};
    scene.lights = {{{0.0f, 0.0f, 1.0f}, 3000.0f, false}};
    scene.items = {wholeMesh(quad, 1, 0)};

    scene.materials = {test::lit(200, 200, 200, 1.0f)};
    const QImage& culled = draw(scene, front());
    // A one-sided material drops its back face, which leaves the backdrop in the middle.
    EXPECT_LE(channelDistance(culled.pixel(160, 120), backdropColor), 1);

    scene.materials[0].twoSided = true;
    const QImage& shown = draw(scene, front(), "two-sided");
    // The same formula as for a face turned to the light. The normal has to be flipped for the
    // back face; unflipped it would get the ambient share alone.
    const int expected = encoded(decoded(200) * (SceneRenderer::ambientIntensity + 0.96f) + 0.04f);
    EXPECT_LE(channelDistance(shown.pixel(160, 120), QColor(expected, expected, expected)), 3);
}

TEST_F(OffscreenRendererTest, TheShadowingLightDarkensTheFloorBehindABox)
{
    const MeshData floor = quadMesh(glm::vec3(0.0f), {0.0f, 0.0f, 0.1f}, {0.1f, 0.0f, 0.0f});
    const MeshData box = boxMesh({-0.01f, 0.0f, -0.01f}, {0.01f, 0.02f, 0.01f});
    RenderScene scene;
    scene.meshes = {meshInput(floor, 1), meshInput(box, 2)};
    // The floor receives the shadow but is left out of the casters. This flag belongs to the mesh;
    // the one on the light turns the shadow map on.
    scene.meshes[0].castsShadow = false;
    scene.materials = {test::lit(180, 180, 180, 1.0f), test::lit(232, 131, 58)};
    scene.items = {wholeMesh(floor, 1, 0), wholeMesh(box, 2, 1)};
    scene.lights = {{{1.0f, 1.0f, 0.0f}, 3000.0f, true}};
    const SceneCamera camera = SceneCamera::looking(glm::vec3(0.0f), {0.0f, 1.0f, 1.0f}, 0.15f);
    // The light comes in at 45° from +x, so the box, 0.02 high with its far side at x = −0.01,
    // shades the floor from −0.01 to −0.03. This point is in the middle of that strip; `open` is
    // on the lit side.
    const QPoint shaded = test::project(camera, frame, {-0.02f, 0.0f, 0.0f});
    const QPoint open = test::project(camera, frame, {0.03f, 0.0f, 0.0f});

    // Copied, because it is compared with pictures drawn later.
    const QImage withShadow = draw(scene, camera, "shadow").copy();
    EXPECT_TRUE(renderer->lastStats().shadowMapUsed);
    EXPECT_TRUE(renderer->lastStats().shadowMapRedrawn);
    // Another view of the same scene keeps the map; a moved caster redraws it.
    const SceneCamera other = SceneCamera::looking(glm::vec3(0.0f), {0.3f, 1.0f, 1.0f}, 0.15f);
    draw(scene, other);
    EXPECT_TRUE(renderer->lastStats().shadowMapUsed);
    EXPECT_FALSE(renderer->lastStats().shadowMapRedrawn);
    // A higher revision is what marks the mesh as changed. Its vertices are the same, so the
    // redrawn map must give the same shade.
    scene.meshes[1].vertexRevision = 2;
    draw(scene, other);
    EXPECT_TRUE(renderer->lastStats().shadowMapRedrawn);
    EXPECT_EQ(qGreen(draw(scene, camera).pixel(shaded)), qGreen(withShadow.pixel(shaded)));

    scene.lights[0].castsShadow = false;
    const QImage& without = draw(scene, camera);
    EXPECT_FALSE(renderer->lastStats().shadowMapUsed);

    EXPECT_LT(qGreen(withShadow.pixel(shaded)), qGreen(without.pixel(shaded)) * 0.6);
    EXPECT_GT(qGreen(withShadow.pixel(shaded)), 20); // the ambient share stays
    // Outside the shadow the map must change nothing, so the box's floor does not shade itself.
    EXPECT_LE(channelDistance(withShadow.pixel(open), QColor(without.pixel(open))), 3);
}

TEST_F(OffscreenRendererTest, TheLightsShadowDistanceAndBiasReachTheShadowPass)
{
    const MeshData floor = quadMesh(glm::vec3(0.0f), {0.0f, 0.0f, 0.1f}, {0.1f, 0.0f, 0.0f});
    const MeshData box = boxMesh({-0.01f, 0.0f, -0.01f}, {0.01f, 0.02f, 0.01f});
    RenderScene scene;
    scene.meshes = {meshInput(floor, 1), meshInput(box, 2)};
    scene.meshes[0].castsShadow = false;
    scene.materials = {test::lit(180, 180, 180, 1.0f), test::lit(232, 131, 58)};
    scene.items = {wholeMesh(floor, 1, 0), wholeMesh(box, 2, 1)};
    scene.lights = {{{1.0f, 1.0f, 0.0f}, 3000.0f, true}};
    const SceneCamera camera = SceneCamera::looking(glm::vec3(0.0f), {0.0f, 1.0f, 1.0f}, 0.15f);
    const QPoint shaded = test::project(camera, frame, {-0.02f, 0.0f, 0.0f});
    const int darkened = qGreen(draw(scene, camera).pixel(shaded));
    scene.lights[0].castsShadow = false;
    const int open = qGreen(draw(scene, camera).pixel(shaded));
    // The cases below tell shadowed from open by closeness to these two values, so the values must
    // lie well apart.
    ASSERT_LT(darkened, open * 0.6);

    struct Case {
        const char* name;
        float maximumDistance;
        float depthBias;
        bool shadowed;
    };
    // The camera stands 0.15 from its target, so the floor is past a distance of 0.05 and well
    // within 5. A bias beyond the map's depth range makes the depth comparison find no blocker
    // anywhere.
    const Case cases[] = {
        {"the defaults", 5.0f, 1.0f, true},
        {"the floor lies beyond the distance", 0.05f, 1.0f, false},
        {"an unbounded distance", std::numeric_limits<float>::infinity(), 1.0f, true},
        {"a bias larger than the map's depth range", 5.0f, 1e5f, false},
        {"no bias", 5.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole light, so no setting carries over from the case before.
        scene.lights[0] = {{1.0f, 1.0f, 0.0f}, 3000.0f, true, c.maximumDistance, c.depthBias};
        const int green = qGreen(draw(scene, camera).pixel(shaded));
        // The map counts as used even where the distance or the bias leaves no shadow to see.
        EXPECT_TRUE(renderer->lastStats().shadowMapUsed);
        if (c.shadowed) {
            EXPECT_LE(std::abs(green - darkened), 3);
        } else {
            EXPECT_LE(std::abs(green - open), 3);
        }
    }
}

// A stack of flat layers, one mesh each, every layer split into two materials.
struct LayerStack {
    // Layer i goes into the scene as mesh id i + 1, which `show` relies on when it names meshes.
    std::vector<MeshData> layers;
    RenderScene scene;

    explicit LayerStack(int count)
    {
        for (int i = 0; i < count; ++i) {
            // Layers start 0.002 apart and are 0.0018 high, which leaves a thin gap. Twenty of
            // them run from −0.02 to 0.0198, about centred on the origin.
            const float y = static_cast<float>(i) * 0.002f - 0.02f;
            MeshData layer = boxMesh({-0.01f, y, -0.01f}, {0.01f, y + 0.0018f, 0.01f});
            layers.push_back(std::move(layer));
        }
        // A second loop, so that `layers` has stopped growing, and moving its elements, before
        // mesh inputs are made from them.
        for (int i = 0; i < count; ++i) {
            scene.meshes.push_back(meshInput(layers[static_cast<std::size_t>(i)], static_cast<std::uint64_t>(i + 1)));
        }
        scene.materials = {test::lit(232, 131, 58), test::lit(63, 143, 214)};
        scene.lights = {{{0.6f, 1.0f, 0.8f}, 2800.0f, false}, {{-0.8f, 0.4f, -0.7f}, 1000.0f, false}};
    }

    // Items of layers 0 … last, the last one drawn to `fraction` of its indices.
    void show(int last, double fraction)
    {
        // Changes the items alone; the meshes stay in the scene. `last` must be below the
        // constructor's count, as the index is not checked, and −1 shows nothing.
        scene.items.clear();
        for (int i = 0; i <= last; ++i) {
            const auto count = static_cast<std::uint32_t>(layers[static_cast<std::size_t>(i)].indices.size());
            // Dividing by 3 and multiplying again rounds down to whole triangles: 0.4 of a box's
            // 36 indices is 14, drawn as 12.
            std::uint32_t shown = i == last ? static_cast<std::uint32_t>(count * fraction) / 3 * 3 : count;
            // The first 18 indices take material 0 and the rest material 1. At a fraction of 0.5
            // or less the second item is left out.
            const std::uint32_t half = std::min<std::uint32_t>(shown, 18);
            const auto id = static_cast<std::uint64_t>(i + 1);
            scene.items.push_back({id, 0, half, 0});
            if (shown > half) {
                scene.items.push_back({id, half, shown - half, 1});
            }
        }
    }
};

TEST_F(OffscreenRendererTest, ShowingMoreLayersDrawsMorePixelsWithoutUploading)
{
    LayerStack stack(20);
    const SceneCamera camera = SceneCamera::threeQuarter(glm::vec3(0.0f), 0.12f);
    stack.show(19, 1.0);
    draw(stack.scene, camera);
    // The scene's twenty meshes are uploaded by this first frame, so the zero uploads below show
    // that changing items costs none.
    EXPECT_GT(renderer->lastStats().uploadedVertexBytes, 0u);

    stack.show(4, 1.0);
    const int few = countDiffering(draw(stack.scene, camera, "layers-up-to-4"), backdropColor, 2);
    EXPECT_EQ(renderer->lastStats().uploadedVertexBytes, 0u);
    EXPECT_EQ(renderer->lastStats().uploadedIndexBytes, 0u);

    // Fourteen whole layers and the first half of the fifteenth.
    stack.show(14, 0.5);
    const int more = countDiffering(draw(stack.scene, camera, "layers-up-to-14-half"), backdropColor, 2);
    EXPECT_EQ(renderer->lastStats().uploadedVertexBytes, 0u);
    EXPECT_EQ(renderer->lastStats().uploadedIndexBytes, 0u);
    EXPECT_GT(more, few + 500);
}

TEST_F(OffscreenRendererTest, ItemsAreGroupedIntoOneDrawCallPerMaterial)
{
    LayerStack stack(40);
    stack.show(39, 1.0);
    draw(stack.scene, SceneCamera::threeQuarter(glm::vec3(0.0f), 0.3f));
    const RenderStats& stats = renderer->lastStats();
    // 40 layers of two items each. They share one transform and differ in material, so two calls
    // are enough. The camera stands back at 0.3 to keep the taller stack in view and nothing
    // culled.
    EXPECT_EQ(stats.drawnItems, 80u);
    EXPECT_EQ(stats.drawCalls, 2u);
    EXPECT_EQ(stats.bufferArenas, 1u);
    EXPECT_EQ(stats.residentMeshes, 40u);
}

TEST_F(OffscreenRendererTest, OnlyChangedMeshDataIsUploadedAgain)
{
    LayerStack stack(3);
    stack.show(2, 1.0);
    const SceneCamera camera = SceneCamera::threeQuarter(glm::vec3(0.0f), 0.12f);
    draw(stack.scene, camera);
    // The layers are boxes of the same make, so the size of one stands for the others.
    const std::size_t vertexBytes = stack.layers[0].vertices.size() * sizeof(RenderVertex);
    const std::size_t indexBytes = stack.layers[0].indices.size() * sizeof(std::uint32_t);
    EXPECT_EQ(renderer->lastStats().uploadedVertexBytes, 3 * vertexBytes);
    EXPECT_EQ(renderer->lastStats().uploadedIndexBytes, 3 * indexBytes);

    struct Case {
        const char* name;
        std::uint64_t vertexRevision, indexRevision;
        std::size_t vertexUpload, indexUpload;
    };
    // The rows build on each other: a revision counts as changed against the one drawn in the row
    // before. The third row therefore keeps index revision 2 and raises just the vertex one.
    const Case cases[] = {
        {"nothing changed", 1, 1, 0, 0},
        {"indices rewritten", 1, 2, 0, indexBytes},
        {"vertices rewritten", 2, 2, vertexBytes, 0},
        {"both rewritten", 3, 3, vertexBytes, indexBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Just the middle mesh changes, so an upload of a neighbour's data would show in the byte
        // counts.
        stack.scene.meshes[1].vertexRevision = c.vertexRevision;
        stack.scene.meshes[1].indexRevision = c.indexRevision;
        draw(stack.scene, camera);
        EXPECT_EQ(renderer->lastStats().uploadedVertexBytes, c.vertexUpload);
        EXPECT_EQ(renderer->lastStats().uploadedIndexBytes, c.indexUpload);
    }

    // A mesh left out of the frame is freed; its items draw nothing.
    stack.scene.meshes.pop_back();
    draw(stack.scene, camera);
    EXPECT_EQ(renderer->lastStats().residentMeshes, 2u);
    // Six items are still listed; the two that name the removed mesh are skipped.
    EXPECT_EQ(renderer->lastStats().drawnItems, 4u);
}

TEST_F(OffscreenRendererTest, MeshesOutsideTheViewAreCulled)
{
    LayerStack stack(4);
    stack.show(3, 1.0);
    // Five units away, where the stack is about 0.02 wide. Id 99 keeps clear of the stack's ids 1
    // to 4.
    MeshData far = boxMesh({5.0f, 0.0f, 0.0f}, {5.01f, 0.01f, 0.01f});
    stack.scene.meshes.push_back(meshInput(far, 99));
    stack.scene.items.push_back(wholeMesh(far, 99, 0));
    draw(stack.scene, SceneCamera::threeQuarter(glm::vec3(0.0f), 0.12f));
    EXPECT_EQ(renderer->lastStats().culledItems, 1u);
    EXPECT_EQ(renderer->lastStats().drawnItems, 8u);
}

TEST_F(OffscreenRendererTest, EachMeshIsPlacedByItsTransform)
{
    // The same unit box twice: as it stands, and moved up and mirrored by a second transform.
    const MeshData box = boxMesh(glm::vec3(-0.005f), glm::vec3(0.005f));
    RenderScene scene;
    // The second transform mirrors x first and then moves the box up by 0.02. Mirroring reverses
    // the winding of the triangles, so a one-sided material would show the wrong faces unless the
    // renderer allows for it.
    scene.transforms = {glm::mat4(1.0f),
                        glm::scale(glm::translate(glm::mat4(1.0f), {0.0f, 0.02f, 0.0f}), {-1.0f, 1.0f, 1.0f})};
    // The geometry is listed under two ids because a transform is chosen per mesh, not per item.
    // The first mesh keeps the default, index 0.
    scene.meshes = {meshInput(box, 1), meshInput(box, 2)};
    scene.meshes[1].transform = 1;
    scene.materials = {test::lit(200, 40, 30)};
    scene.lights = {{{0.0f, 0.0f, 1.0f}, 3000.0f, false}};
    scene.items = {wholeMesh(box, 1, 0), wholeMesh(box, 2, 0)};
    const SceneCamera camera = front(0.1f);
    const QImage& image = draw(scene, camera, "two-transforms");
    EXPECT_EQ(renderer->lastStats().drawCalls, 2u); // one per transform
    // Both points are centres of front faces, at z = 0.005, so the two should have the same shade.
    const QPoint lower = test::project(camera, frame, {0.0f, 0.0f, 0.005f});
    const QPoint upper = test::project(camera, frame, {0.0f, 0.02f, 0.005f});
    // Both boxes show their lit front face: the mirrored one is not turned inside out.
    EXPECT_LE(channelDistance(image.pixel(lower), QColor(image.pixel(upper))), 3);
    EXPECT_GT(channelDistance(image.pixel(upper), backdropColor), 50);
    EXPECT_LE(channelDistance(image.pixel(160, 30), backdropColor), 1);
}

TEST_F(OffscreenRendererTest, BadItemsAreSkippedNotDrawnOutOfRange)
{
    const MeshData box = boxMesh(glm::vec3(-0.01f), glm::vec3(0.01f));
    RenderScene scene;
    scene.meshes = {meshInput(box, 1)};
    scene.materials = {test::unlit(200, 40, 30)};
    // Fields are mesh id, first index, index count and material index. The box has 36 indices, so
    // a start of 36 leaves nothing to draw.
    scene.items = {
        {1, 0, 10000, 0}, // longer than the mesh: clamped
        {2, 0, 36, 0},    // unknown mesh
        {1, 0, 36, 7},    // unknown material
        {1, 36, 6, 0},    // starts past the end
    };
    const QImage& image = draw(scene, front());
    // The clamped item is the one that counts. `draw` has also checked that the bad ones raised no
    // GL error.
    EXPECT_EQ(renderer->lastStats().drawnItems, 1u);
    EXPECT_LE(channelDistance(image.pixel(160, 120), QColor(200, 40, 30)), 2);
}

} // namespace
} // namespace stratavue
