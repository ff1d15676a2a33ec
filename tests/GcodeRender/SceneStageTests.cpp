/*
 * Checks how a scene places its plate, ground, grid, lights, zone marker and camera around a small
 * hand-made print. Most tests load a header, append layers and finish loading through one helper,
 * then read back transforms, materials and version counters. Print coordinates are millimetres
 * with z up, while world coordinates are metres with y up, and the expected values switch between
 * the two. The framing tests project the printed corners through a real camera matrix to see
 * whether they fit the view.
 */
#include "GcodeRender/ColorRamp.h"
#include "GcodeRender/PrintJobScene.h"

#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

using namespace stratavue;
using stratavue::test::jobOf;
using stratavue::test::segment;

namespace {

// Compares one component at a time, so a failure names the axis that is off. The default tolerance
// suits millimetre values; metre values pass a tighter one.
void expectVec(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A print job that is one box of extrusion from lo to hi (its two diagonal moves).
PrintJob boxJob(glm::vec3 lo, glm::vec3 hi, PrintJob::DurationSource source = PrintJob::DurationSource::slicer)
{
    // One diagonal lies at the bottom height and one at the top, so the bounds computed from these
    // two moves span the whole box. The source matters as well: it decides whether the print is
    // anchored on the plate.
    return jobOf({test::layerAt(0, 0.0, {segment(lo, {hi.x, hi.y, lo.z}), segment({lo.x, lo.y, hi.z}, hi)})}, source);
}

// Follows the order the scene is filled in: header, layers, then the finished job. No plate size
// is passed, so the scene keeps its default of 250 by 210 mm.
void loadJob(PrintJobScene& scene, const PrintJob& job)
{
    scene.load(PrintHeader{});
    scene.appendLayers(job.layers);
    scene.finishLoading(job);
}

} // namespace

// The plate and ground are meshes centred on their own origin, so they move to half the plate
// size, (125, 105). The grid is laid out from the plate's corner and stays at zero. The three lie
// at different heights: ground -0.6, plate -0.05, grid 0.
TEST(SceneStage, PlateOfThePrinter)
{
    PrintJobScene scene;
    scene.load(PrintHeader{}, glm::vec2(250.0f, 210.0f));
    ASSERT_TRUE(scene.ground() && scene.plate() && scene.grid());
    expectVec(scene.ground()->transform.translation, {125.0f, 105.0f, -0.6f});
    expectVec(scene.ground()->bounds.max - scene.ground()->bounds.min, {1500.0f, 1500.0f, 0.0f});
    expectVec(scene.plate()->transform.translation, {125.0f, 105.0f, -0.05f});
    expectVec(scene.plate()->bounds.max - scene.plate()->bounds.min, {250.0f, 210.0f, 0.0f});
    expectVec(scene.grid()->transform.translation, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(scene.grid()->mesh.vertices.size(), 192u);

    const SceneMaterial& plate = scene.materials()[std::size_t(scene.plate()->materialId)];
    EXPECT_EQ(plate.baseColor, plateColor(PlateStyle::texturedPEI));
    EXPECT_FLOAT_EQ(plate.roughness, 0.9f);
    EXPECT_TRUE(plate.lit);
    const SceneMaterial& grid = scene.materials()[std::size_t(scene.grid()->materialId)];
    EXPECT_FALSE(grid.lit);
    EXPECT_EQ(grid.baseColor, gridColor(PlateStyle::texturedPEI));
    const SceneMaterial& ground = scene.materials()[std::size_t(scene.ground()->materialId)];
    // The ground is the backdrop colour darkened by 0.72, so a red byte of 30 gives about 0.085.
    EXPECT_NEAR(ground.baseColor.red, 30.0f / 255.0f * 0.72f, 1e-6f);
    EXPECT_FLOAT_EQ(ground.baseColor.alpha, 1.0f);
    EXPECT_FLOAT_EQ(ground.roughness, 0.95f);

    // An empty scene looks at the plate's centre, 25 mm up, from 0.6 m.
    expectVec(scene.contentTransform().translation, {-125.0f, -105.0f, 0.0f});
    expectVec(scene.cameraTargetTransform().translation, {0.0f, 0.0f, 25.0f});
    EXPECT_NEAR(scene.framingDistance(), 0.6f, 1e-6f);
    // The same target as above, once millimetres become metres and print z becomes world y: 25 mm
    // up is y = 0.025.
    expectVec(scene.cameraTargetPosition(), {0.0f, 0.025f, 0.0f}, 1e-6f);
}

// A job whose durations were computed rather than given by a slicer gets a plate anchor, and the
// plate is centred on it instead of on the printer's own centre.
TEST(SceneStage, SlicedModelIsAnchoredOnThePlate)
{
    PrintJobScene scene;
    loadJob(scene, boxJob({-20, -20, 0}, {20, 20, 40}, PrintJob::DurationSource::computed));
    ASSERT_TRUE(scene.plateAnchor().has_value());
    expectVec(*scene.plateAnchor(), {0, 0, 0});
    expectVec(scene.plate()->transform.translation, {0.0f, 0.0f, -0.05f});
    // The grid starts at the plate's corner, so centring it on the origin takes a shift of half
    // the plate, 125 and 105 mm.
    expectVec(scene.grid()->transform.translation, {-125.0f, -105.0f, 0.0f});
    expectVec(scene.contentTransform().translation, {0, 0, 0});
    // The box is 40 mm high and centred on the origin, so the camera looks at its middle, 20 mm
    // up.
    expectVec(scene.cameraTargetTransform().translation, {0, 0, 20});

    PrintJobScene sliced;
    loadJob(sliced, boxJob({100, 100, 0}, {110, 110, 10}));
    EXPECT_FALSE(sliced.plateAnchor().has_value()) << "a slicer's own file stays on the printer's plate";
}

// The distance in metres is 0.0024 times the largest side in millimetres, with sides under 20 mm
// counted as 20. So 100 gives 0.24, 150 gives 0.36, and 5 is raised to 20 and gives 0.048.
TEST(SceneStage, FramingDistance)
{
    struct Case {
        const char* name;
        glm::vec3 lo;
        glm::vec3 hi;
        float metres;
    };
    const Case cases[] = {
        {"100 × 50 × 30", {0, 0, 0}, {100, 50, 30}, 0.24f},
        {"5 × 5 × 5 is framed as 20", {0, 0, 0}, {5, 5, 5}, 0.048f},
        {"tall", {0, 0, 0}, {10, 10, 150}, 0.36f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintJobScene scene;
        loadJob(scene, boxJob(c.lo, c.hi));
        EXPECT_NEAR(scene.framingDistance(), c.metres, 1e-6f);
    }
}

namespace {

// The largest share of the half-view that a world point takes for a camera looking at `target`
// along −direction from `distance`, with y up (as the views place their camera).
float viewShare(glm::vec3 point, glm::vec3 target, glm::vec3 direction, float distance, float fov, float aspect)
{
    // The direction points from the target towards the eye and may have any length, since it is
    // normalized here.
    const glm::vec3 eye = target + glm::normalize(direction) * distance;
    // The near and far planes scale with the distance to keep the depth range in proportion. They
    // have no effect on the result, which uses x, y and w.
    const glm::mat4 clip = glm::perspective(fov, aspect, distance * 0.02f, distance * 200.0f) *
                           glm::lookAt(eye, target, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::vec4 p = clip * glm::vec4(point, 1.0f);
    // After the division by w the view runs from -1 to 1 on both axes, so a share of 1 lies on the
    // edge and anything above it is cut off. The point must be in front of the eye for this to
    // hold.
    return std::max(std::abs(p.x / p.w), std::abs(p.y / p.w));
}

// The largest share any corner of the scene's printed bounds takes.
float printShare(const PrintJobScene& scene, glm::vec3 direction, float distance, float fov, float aspect)
{
    float share = 0.0f;
    const glm::mat4 toWorld = scene.contentToWorld();
    // The corners are enough: while the box is in front of the camera, no point inside it projects
    // farther out than its corners do.
    for (const glm::vec3& corner : scene.printedBounds().corners()) {
        const glm::vec3 world(toWorld * glm::vec4(corner, 1.0f));
        share = std::max(share, viewShare(world, scene.cameraTargetPosition(), direction, distance, fov, aspect));
    }
    return share;
}

// A 20 mm cube at the plate's centre with a skirt 6 mm around it and the untyped intro line a
// start script lays along the plate's front edge.
PrintJob skirtedCube()
{
    const float lo = 115.0f;
    const float hi = 135.0f;
    // The skirt is two moves, along the front and up the right side, whose bounds already span the
    // full square from 109 to 141.
    std::vector<Segment> first = {
        segment({10.0f, -3.0f, 0.2f}, {110.0f, -3.0f, 0.2f}, SegmentKind::unknown),
        segment({lo - 6.0f, lo - 6.0f, 0.2f}, {hi + 6.0f, lo - 6.0f, 0.2f}, SegmentKind::skirt),
        segment({hi + 6.0f, lo - 6.0f, 0.2f}, {hi + 6.0f, hi + 6.0f, 0.2f}, SegmentKind::skirt),
        segment({lo, lo, 0.2f}, {hi, hi, 0.2f}),
    };
    std::vector<Segment> top = {segment({lo, lo, 20.0f}, {hi, hi, 20.0f})};
    // The job's bounds are first computed from the moves, so the object's own box has to be
    // assigned after this call.
    PrintJob job = jobOf({test::layerAt(0, 0.2, std::move(first)), test::layerAt(1, 20.0, std::move(top))});
    job.bounds = BoundingBox{{lo, lo, 0.2f}, {hi, hi, 20.0f}}; // as the reader gives it: the object alone
    return job;
}

} // namespace

// The printed bounds differ from the job's bounds, which hold the object alone: they grow to typed
// lines such as the skirt and skip untyped ones.
TEST(SceneStage, PrintedBoundsTakeTheSkirtAndLeaveTheIntroLine)
{
    PrintJobScene scene;
    loadJob(scene, skirtedCube());
    // The skirt sets x and y, 115 - 6 = 109 and 135 + 6 = 141, while the heights run from the
    // first layer at 0.2 to the top at 20. Counting the intro line would have pulled the minimum
    // to x = 10 and y = -3.
    EXPECT_EQ(scene.printedBounds(), (BoundingBox{{109.0f, 109.0f, 0.2f}, {141.0f, 141.0f, 20.0f}}));

    // A file with no typed line at all is framed whole.
    PrintJob plain = jobOf({test::layerAt(0, 0.2, {segment({0, 0, 0.2f}, {60, 10, 0.2f}, SegmentKind::unknown)})});
    PrintJobScene plainScene;
    loadJob(plainScene, plain);
    // Here the untyped line is the whole print, so leaving it out would leave nothing to frame.
    EXPECT_EQ(plainScene.printedBounds(), (BoundingBox{{0, 0, 0.2f}, {60, 10, 0.2f}}));
}

// The plain framing distance looks at the largest side alone. Given a direction, field of view and
// aspect, the scene may move the camera back from there, but not closer.
TEST(SceneStage, FramingForAViewStandsBackOnlyWhereThePrintWouldBeCut)
{
    const float fov = glm::radians(40.0f);
    const glm::vec3 isometric(0.9f, 0.75f, 1.0f);
    struct Case {
        const char* name;
        PrintJob job;
        glm::vec3 direction;
        float aspect;
        bool keepsLargestSide;
    };
    // The view from the top leans by 0.001 in z, because a direction exactly along the up axis
    // gives the camera no defined sideways axis. That exact case is tested further down as one
    // that falls back to the plain distance.
    const Case cases[] = {
        {"a wide flat print fits by its largest side", boxJob({0, 0, 0}, {100, 50, 2}), isometric, 1.6f, true},
        {"a skirted cube in a wide view", skirtedCube(), isometric, 1.6f, false},
        {"a skirted cube in a narrow pane", skirtedCube(), isometric, 0.5f, false},
        {"a skirted cube from the top", skirtedCube(), glm::vec3(0.0f, 1.0f, 0.001f), 1.6f, false},
        {"a skirted cube from the front", skirtedCube(), glm::vec3(0.0f, 0.08f, 1.0f), 1.6f, false},
        {"a wide print in a narrow pane", boxJob({0, 0, 0}, {180, 20, 2}), isometric, 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintJobScene scene;
        loadJob(scene, c.job);
        const float largestSide = scene.framingDistance();
        const float distance = scene.framingDistance(c.direction, fov, c.aspect);
        const float share = printShare(scene, c.direction, distance, fov, c.aspect);
        // The small allowance covers rounding in the projection, as a fitted print is meant to sit
        // right at the margin.
        EXPECT_LE(share, PrintJobScene::framedShare + 1e-3f) << "the whole printed print stands in the view";
        if (c.keepsLargestSide) {
            // Compared exactly: when the print already fits, the plain distance has to come back
            // unchanged.
            EXPECT_EQ(distance, largestSide);
        } else {
            // Stepped back just enough: the largest side's distance cut the print, and the
            // printed print now reaches the margin.
            EXPECT_GT(printShare(scene, c.direction, largestSide, fov, c.aspect), PrintJobScene::framedShare);
            EXPECT_GT(distance, largestSide);
            // The lower limit catches a camera that steps back much farther than needed, which the
            // upper limit alone would let pass.
            EXPECT_GT(share, PrintJobScene::framedShare * 0.9f);
        }
    }

    PrintJobScene scene;
    loadJob(scene, skirtedCube());
    EXPECT_GT(scene.framingDistance(isometric, fov, 0.5f), scene.framingDistance(isometric, fov, 1.6f))
        << "a narrow pane stands farther back";
    // Views with no usable direction or field of view keep the largest side's distance.
    EXPECT_EQ(scene.framingDistance(glm::vec3(0.0f), fov, 1.6f), scene.framingDistance());
    // Looking straight down runs parallel to the world's up axis, so no view can be built from it.
    EXPECT_EQ(scene.framingDistance(glm::vec3(0.0f, 1.0f, 0.0f), fov, 1.6f), scene.framingDistance());
    EXPECT_EQ(scene.framingDistance(isometric, 0.0f, 1.6f), scene.framingDistance());
    // A focus is framed rather than the print, marker included.
    const BoundingBox zone{{120, 120, 5}, {121, 121, 6}};
    // The 1 mm zone is framed as 20 mm, which leaves ample room for its marker, so the view adds
    // nothing to the plain distance.
    scene.setFocus(zone, std::uint8_t(2));
    EXPECT_EQ(scene.framingDistance(isometric, fov, 1.6f), scene.framingDistance());
    const BoundingBox wideZone{{100, 120, 5}, {150, 121, 6}};
    scene.setFocus(wideZone, std::uint8_t(2));
    // The 50 mm zone has a plain distance of 0.12 m, too close for its width in a pane of aspect
    // 0.3, so the camera has to step back.
    EXPECT_GT(scene.framingDistance(isometric, fov, 0.3f), scene.framingDistance());
}

// Goes through the three states of a focus in turn: a zone with a risk level, the same zone
// without one, and an empty zone that clears both focus and marker.
TEST(SceneStage, FocusAndZoneMarker)
{
    PrintJobScene scene;
    loadJob(scene, boxJob({0, 0, 0}, {100, 50, 30}));
    const BoundingBox zone{{10, 10, 5}, {20, 15, 6}};

    scene.setFocus(zone, std::uint8_t(3));
    ASSERT_TRUE(scene.zoneMarker().has_value());
    expectVec(scene.zoneMarker()->transform.translation, {15.0f, 12.5f, 5.5f});
    // The zone measures 10 by 5 by 1 mm and the marker stands out 1.5 mm on every side, so each
    // dimension grows by 3.
    expectVec(scene.zoneMarker()->bounds.max - scene.zoneMarker()->bounds.min, {13.0f, 8.0f, 4.0f});
    const SceneMaterial& marker = scene.materials()[std::size_t(scene.zoneMarker()->materialId)];
    EXPECT_FALSE(marker.lit);
    EXPECT_TRUE(marker.transparent);
    EXPECT_FLOAT_EQ(marker.opacity, 0.35f);
    EXPECT_EQ(marker.baseColor, ColorRamp::riskLevel(3));
    // The camera looks at the zone, framed by its size (20 mm minimum).
    expectVec(scene.cameraTargetTransform().translation, {15.0f - 50.0f, 12.5f - 25.0f, 5.5f});
    // The zone's largest side is 10 mm, below the 20 mm minimum, so the distance is 20 times
    // 0.0024.
    EXPECT_NEAR(scene.framingDistance(), 0.048f, 1e-6f);

    // Dropping the risk level removes the marker, but the zone stays in focus and the camera keeps
    // looking at it.
    scene.setFocus(zone, std::nullopt);
    EXPECT_FALSE(scene.zoneMarker().has_value());
    ASSERT_TRUE(scene.focusBounds().has_value());
    expectVec(scene.cameraTargetTransform().translation, {-35.0f, -12.5f, 5.5f});

    // An empty box clears the focus even though a level is passed. The camera returns to the
    // middle of the print, 15 mm up, and to the 0.24 m its 100 mm side asks for.
    scene.setFocus(BoundingBox::empty(), std::uint8_t(2));
    EXPECT_FALSE(scene.focusBounds().has_value());
    EXPECT_FALSE(scene.zoneMarker().has_value());
    expectVec(scene.cameraTargetTransform().translation, {0.0f, 0.0f, 15.0f});
    EXPECT_NEAR(scene.framingDistance(), 0.24f, 1e-6f);
}

// Version counters are read before each change and compared after it, so the test sees both what
// was rebuilt and what was left alone.
TEST(SceneStage, StudioChangesTouchOnlyTheirSurfaces)
{
    PrintJobScene scene;
    scene.load(PrintHeader{});
    const std::uint64_t plate = scene.plate()->version;
    const std::uint64_t ground = scene.ground()->version;
    const std::uint64_t lights = scene.versions().lights;

    StudioStyle style = scene.studio();
    style.backdrop = StudioStyle::backdropSwatches()[4];
    scene.setStudio(style);
    // The backdrop colours the ground, and the plate and lights must keep their versions.
    EXPECT_EQ(scene.plate()->version, plate);
    EXPECT_GT(scene.ground()->version, ground);
    EXPECT_EQ(scene.versions().lights, lights);
    EXPECT_NEAR(scene.materials()[std::size_t(scene.ground()->materialId)].baseColor.red, 232.0f / 255.0f * 0.72f,
                1e-6f);

    style.castsShadow = false;
    scene.setStudio(style);
    EXPECT_GT(scene.versions().lights, lights);
    EXPECT_EQ(scene.plate()->version, plate);
    for (const SceneLight& light : scene.lights()) {
        EXPECT_FALSE(light.castsShadow);
    }

    // The dramatic preset has two lights. A light casts a shadow when both the studio's switch and
    // the preset allow it, so turning the switch back on brings back the first light's shadow and
    // leaves the second without one.
    style.lighting = LightingPreset::dramatic;
    scene.setStudio(style);
    ASSERT_EQ(scene.lights().size(), 2u);
    EXPECT_FALSE(scene.lights()[0].castsShadow) << "the studio's shadows are off";
    style.castsShadow = true;
    scene.setStudio(style);
    EXPECT_TRUE(scene.lights()[0].castsShadow);
    EXPECT_FALSE(scene.lights()[1].castsShadow);

    style.plate = PlateStyle::glass;
    scene.setStudio(style);
    EXPECT_GT(scene.plate()->version, plate);
    EXPECT_EQ(scene.materials()[std::size_t(scene.plate()->materialId)].baseColor, plateColor(PlateStyle::glass));
    EXPECT_FLOAT_EQ(scene.materials()[std::size_t(scene.plate()->materialId)].roughness, 0.15f);
    EXPECT_EQ(scene.materials()[std::size_t(scene.grid()->materialId)].baseColor, gridColor(PlateStyle::glass));
}

// A style set before loading has no plate to act on yet, so it has to be stored and applied when
// the load creates one.
TEST(SceneStage, StudioBeforeThePlateIsKeptForIt)
{
    PrintJobScene scene;
    StudioStyle style;
    style.plate = PlateStyle::smoothPEI;
    style.filamentColor = RenderColor::fromBytes(10, 200, 10);
    scene.setStudio(style);
    EXPECT_EQ(scene.palette().filamentColor, style.filamentColor);
    scene.load(PrintHeader{});
    EXPECT_EQ(scene.materials()[std::size_t(scene.plate()->materialId)].baseColor, plateColor(PlateStyle::smoothPEI));
    // The layer comes after the style, so its material must pick up the stored filament colour.
    scene.append(test::lineLayer(0, 0.2f, 3));
    EXPECT_EQ(scene.materials()[std::size_t(scene.layers()[0].materialIds[0])].baseColor, style.filamentColor);
}

// The lights exist before anything is loaded. The expected direction is normalized, as the scene
// keeps it as a unit vector.
TEST(SceneStage, LightsLookAtTheOrigin)
{
    PrintJobScene scene;
    ASSERT_EQ(scene.lights().size(), 3u);
    const SceneLight& key = scene.lights()[0];
    expectVec(key.directionToLight, glm::normalize(glm::vec3(0.6f, 1.0f, 0.8f)));
    EXPECT_FLOAT_EQ(key.intensity, 2800.0f);
    EXPECT_TRUE(key.castsShadow);
    EXPECT_FLOAT_EQ(key.shadowMaximumDistance, 5.0f);
    EXPECT_FLOAT_EQ(key.shadowDepthBias, 1.0f);
    EXPECT_EQ(key.color, (RenderColor{1, 1, 1, 1}));
    // The light's −z axis points from its position to the origin.
    expectVec(key.transform.rotation * glm::vec3(0, 0, -1), -key.directionToLight);
}

TEST(SceneStage, PlateSizeChanges)
{
    PrintJobScene scene;
    scene.load(PrintHeader{});
    const std::uint64_t plate = scene.plate()->meshVersion;
    // Neither call may rebuild the mesh: a size with a zero side is ignored, and the second
    // repeats the current size.
    scene.setPlateSize(glm::vec2(0.0f, 200.0f));
    scene.setPlateSize(glm::vec2(250.0f, 210.0f));
    EXPECT_EQ(scene.plate()->meshVersion, plate);
    EXPECT_EQ(scene.plateSize(), glm::vec2(250.0f, 210.0f));

    scene.setPlateSize(glm::vec2(300.0f, 300.0f));
    EXPECT_GT(scene.plate()->meshVersion, plate);
    expectVec(scene.plate()->transform.translation, {150.0f, 150.0f, -0.05f});
    expectVec(scene.plate()->bounds.max - scene.plate()->bounds.min, {300.0f, 300.0f, 0.0f});
    expectVec(scene.contentTransform().translation, {-150.0f, -150.0f, 0.0f});

    // The filter is set before the resize, so the new plate has to take its enabled state from the
    // filter instead of starting out visible. The ground does not follow this filter entry.
    scene.setFilter(SegmentFilter::defaultFilter() - SegmentFilter{SegmentFilter::plate});
    scene.setPlateSize(glm::vec2(200.0f, 200.0f));
    EXPECT_FALSE(scene.plate()->enabled) << "a rebuilt plate follows the filter";
    EXPECT_TRUE(scene.ground()->enabled);
}

TEST(SceneStage, WorldBoundsAndPrintPositions)
{
    PrintJobScene scene;
    loadJob(scene, boxJob({0, 0, 0}, {40, 20, 40}));
    const auto whole = scene.worldBounds();
    ASSERT_TRUE(whole.has_value());
    // Print (x, y, z) in mm becomes world (x, z, −y) in metres, centred on x and y.
    expectVec(whole->min, {-0.02f, 0.0f, -0.01f}, 1e-6f);
    expectVec(whole->max, {0.02f, 0.04f, 0.01f}, 1e-6f);
    // The limit is a print height in millimetres: cutting the 40 mm box at 10 leaves a top at 0.01
    // m. A limit below the print leaves nothing, so no bounds are returned.
    const auto cut = scene.worldBounds(10.0f);
    ASSERT_TRUE(cut.has_value());
    EXPECT_NEAR(cut->max.y, 0.01f, 1e-6f);
    EXPECT_FALSE(scene.worldBounds(-1.0f).has_value());

    const glm::vec3 printPoint(12.0f, 7.0f, 3.0f);
    const glm::vec3 world = glm::vec3(scene.contentToWorld() * glm::vec4(printPoint, 1.0f));
    expectVec(scene.printPosition(world), printPoint, 1e-4f);
    // The box is centred on (20, 10), so the print point (12, 7, 3) lands at (-0.008, 0.003,
    // 0.003): y turns into negative z, and -(7 - 10) is 3 mm.
    expectVec(world, {(12.0f - 20.0f) * 0.001f, 0.003f, -(7.0f - 10.0f) * 0.001f}, 1e-6f);
}
