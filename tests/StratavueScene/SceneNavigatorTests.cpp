/*
 * Checks the camera navigation: viewpoints, orbit, zoom and pan change a rig, the rig and a placed
 * target give the camera, and pick rays are cast back through that camera. Distances are in metres
 * and the rig's angles in radians. Limits are tested as closely as movement: elevation stops short
 * of the poles, zoom is held to a range around the framing distance passed with the call, and
 * input such as NaN or an empty view has a defined result.
 */
#include "Stratavue/Scene/SceneNavigator.h"

#include <glm/gtc/constants.hpp>
#include <glm/trigonometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace stratavue;

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Where a world point lands in a view, top-left origin, through the camera the view draws with.
glm::vec2 project(const SceneCamera& camera, glm::vec2 size, glm::vec3 world)
{
    // Dividing by w brings the point into the -1 to 1 range. Its y points up while the view's y
    // points down, hence the flip. (0,0) in a 1280 by 720 view lands on (640,360).
    const glm::vec4 clip = camera.projectionMatrix(size.x / size.y) * camera.viewMatrix() * glm::vec4(world, 1.0f);
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    return {(ndc.x + 1.0f) * 0.5f * size.x, (1.0f - ndc.y) * 0.5f * size.y};
}

} // namespace

TEST(SceneNavigator, ViewpointsFrameAtTheFramingDistanceWithoutPan)
{
    struct Case {
        Viewpoint viewpoint;
        float azimuthDegrees;
        float elevationDegrees;
    };
    for (const Case& c : {Case{Viewpoint::isometric, 41.99f, 29.14f}, Case{Viewpoint::top, 0.0f, 89.94f},
                          Case{Viewpoint::front, 0.0f, 4.57f}}) {
        SCOPED_TRACE(toString(c.viewpoint));
        SceneNavigator navigator;
        // Pan and zoom disturb the rig first, so the checks show that applyViewpoint replaces the
        // distance and clears the pan.
        navigator.pan({30.0f, -12.0f});
        navigator.zoom(2.0f, 0.5f);
        navigator.applyViewpoint(c.viewpoint, 0.3f);
        EXPECT_NEAR(glm::degrees(navigator.rig().azimuth), c.azimuthDegrees, 0.01f);
        EXPECT_NEAR(glm::degrees(navigator.rig().elevation), c.elevationDegrees, 0.01f);
        EXPECT_EQ(navigator.rig().distance, 0.3f);
        EXPECT_EQ(navigator.rig().pan, glm::vec3(0.0f));
    }
    const CameraRig initial = SceneNavigator::initialRig();
    EXPECT_NEAR(glm::degrees(initial.azimuth), 41.99f, 0.01f);
    EXPECT_NEAR(glm::degrees(initial.elevation), 29.14f, 0.01f);
    EXPECT_EQ(initial.distance, 1.0f);
    EXPECT_EQ(SceneNavigator().rig(), initial);
}

TEST(SceneNavigator, OrbitTurnsFreelyAndStopsShortOfThePoles)
{
    SceneNavigator navigator;
    navigator.applyViewpoint(Viewpoint::top, 0.1f);
    // The first drag from the top view clamps to the limit, then turns from there.
    navigator.orbit({10.0f, 10.0f});
    EXPECT_NEAR(glm::degrees(navigator.rig().elevation), 87.14f, 0.01f);
    EXPECT_NEAR(navigator.rig().azimuth, -0.08f, 1e-6f);
    navigator.orbit({0.0f, -100.0f});
    EXPECT_NEAR(navigator.rig().elevation, SceneNavigator::elevationLimit - 0.8f, 1e-5f);
    // This asks for 8 rad, far past the lower pole, and must stop exactly on the limit.
    navigator.orbit({0.0f, -1000.0f});
    EXPECT_EQ(navigator.rig().elevation, -SceneNavigator::elevationLimit);

    // The azimuth keeps growing past a full turn.
    SceneNavigator turning;
    const float start = turning.rig().azimuth;
    // Ten drags add 0.8 rad each. From about 0.73 that ends near 8.73, above 2 pi (6.28), so
    // wrapping the angle would fail the checks.
    for (int i = 0; i < 10; ++i)
        turning.orbit({-100.0f, 0.0f});
    EXPECT_NEAR(turning.rig().azimuth, start + 8.0f, 1e-4f);
    EXPECT_GT(turning.rig().azimuth, 2.0f * glm::pi<float>());
}

TEST(SceneNavigator, ZoomStepsAreCappedAndTheDistanceStaysNearTheFraming)
{
    struct Case {
        const char* name;
        float startDistance;
        float steps;
        float framing;
        float expected;
    };
    const float f = 0.1f;
    // A step divides the distance by 1.12 and at most three count per call: 1.12 cubed is
    // 1.404928. The result is then clamped to 0.15 to 6 times the framing, here 0.015 to 0.6, so
    // 0.59 * 1.404928 = 0.829 becomes 0.6. A huge finite count is capped, but infinity and NaN
    // count as zero steps.
    const std::vector<Case> cases{
        {"one step closer", 0.5f, 1.0f, f, 0.5f / 1.12f},
        {"one step away", 0.5f, -1.0f, f, 0.5f * 1.12f},
        {"ten steps zoom by three", 0.3f, 10.0f, f, 0.3f / 1.404928f},
        {"minus ten zoom out by three", 0.3f, -10.0f, f, 0.3f * 1.404928f},
        {"a huge step zooms by three", 0.3f, 1e30f, f, 0.3f / 1.404928f},
        {"infinity zooms by nothing", 0.3f, infinity, f, 0.3f},
        {"NaN zooms by nothing", 0.3f, notANumber, f, 0.3f},
        {"never nearer than 0.15 of the framing", 0.016f, 3.0f, f, 0.015f},
        {"never farther than 6 times the framing", 0.59f, -3.0f, f, 0.6f},
        {"zero steps pull a distance left outside back in", 2.0f, 0.0f, f, 0.6f},
        {"NaN steps still clamp", 0.001f, notANumber, f, 0.015f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneNavigator navigator;
        // applyViewpoint takes the distance unclamped, which lets a case begin outside the zoom
        // range.
        navigator.applyViewpoint(Viewpoint::isometric, c.startDistance);
        navigator.zoom(c.steps, c.framing);
        EXPECT_NEAR(navigator.rig().distance, c.expected, c.expected * 1e-5f);
    }
}

TEST(SceneNavigator, TheClosestZoomOnASmallPrintKeepsTheNearPlaneWithinAMillimetre)
{
    const float framing = 0.048f; // a print under 20 mm
    SceneNavigator navigator;
    navigator.applyViewpoint(Viewpoint::isometric, framing);
    // The sixth call reaches the limit, as 1.404928 to the sixth is 7.7 and 1 / 0.15 is 6.7. The
    // rest must hold at 0.048 * 0.15 = 0.0072.
    for (int i = 0; i < 20; ++i)
        navigator.zoom(3.0f, framing);
    EXPECT_NEAR(navigator.rig().distance, 0.0072f, 1e-6f);
    EXPECT_LT(navigator.camera().nearPlane(), 0.001f);
    EXPECT_GT(navigator.camera().farPlane(), 1.0f) << "the plate and ground stay in view";
}

TEST(SceneNavigator, PanMovesTheSameShareOfTheViewAtAnyDistance)
{
    SceneNavigator navigator;
    navigator.applyViewpoint(Viewpoint::front, 2.0f);
    navigator.pan({1.0f, 0.0f});
    CameraRig expected = navigator.rig();
    // Replays the same drag from zero pan, so the results must match exactly. The step grows with
    // the distance, here 2 * panScale = 0.0032.
    expected.pan = glm::vec3(0.0f);
    expected.panBy({1.0f, 0.0f}, SceneNavigator::panScale);
    EXPECT_EQ(navigator.rig().pan, expected.pan);
    EXPECT_NEAR(glm::length(navigator.rig().pan), 0.0032f, 1e-7f);
}

TEST(SceneNavigator, PickRayMatchesTheDrawnProjection)
{
    SceneNavigator navigator;
    navigator.applyViewpoint(Viewpoint::isometric, 0.2f);
    // With both pan and target away from zero, a ray that ignored either would miss.
    navigator.pan({40.0f, 25.0f});
    navigator.place({0.01f, 0.02f, -0.03f});
    const SceneCamera camera = navigator.camera();
    EXPECT_EQ(camera.eyePosition(), navigator.rig().eyePosition(navigator.appliedTarget()));

    struct Case {
        glm::vec2 point;
        glm::vec2 size;
    };
    for (const Case& c : {Case{{640, 360}, {1280, 720}}, Case{{0, 0}, {1280, 720}}, Case{{1279, 719}, {1280, 720}},
                          Case{{100, 500}, {400, 900}}, Case{{390, 10}, {400, 300}}}) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y << " in " << c.size.x << "x" << c.size.y);
        const auto ray = navigator.pickRay(c.point, c.size);
        ASSERT_TRUE(ray);
        EXPECT_NEAR(glm::length(ray->direction), 1.0f, 1e-5f);
        // A point on the ray ahead of the eye must project back to where the ray was picked; 0.15
        // is one such distance. The tall and wide sizes check that both sides use the same aspect
        // ratio.
        const glm::vec2 back = project(camera, c.size, ray->origin + ray->direction * 0.15f);
        EXPECT_NEAR(back.x, c.point.x, 0.05f);
        EXPECT_NEAR(back.y, c.point.y, 0.05f);
    }
    // The centre of the view looks at the look-at point.
    const auto centre = navigator.pickRay({200, 150}, {400, 300});
    ASSERT_TRUE(centre);
    const glm::vec3 toLookAt = glm::normalize(navigator.rig().lookAt(navigator.appliedTarget()) - centre->origin);
    EXPECT_NEAR(glm::dot(centre->direction, toLookAt), 1.0f, 1e-6f);
}

TEST(SceneNavigator, NoPickRayForAnEmptyViewOrADegenerateCamera)
{
    SceneNavigator navigator;
    EXPECT_FALSE(navigator.pickRay({1, 1}, {0, 300}));
    EXPECT_FALSE(navigator.pickRay({1, 1}, {300, -1}));
    // NaN fails every ordered comparison, so a check for size <= 0 alone would let it through.
    EXPECT_FALSE(navigator.pickRay({1, 1}, {notANumber, 300}));

    SceneNavigator onTarget;
    // The zoom range is a multiple of the framing, so it shrinks to 0 and leaves no viewing
    // direction.
    onTarget.zoom(0.0f, 0.0f); // framing 0: the eye sits on the look-at point
    EXPECT_FALSE(onTarget.pickRay({1, 1}, {300, 300}));

    // The top view is never exactly straight down, so it still has a right vector.
    SceneNavigator straightDown;
    straightDown.applyViewpoint(Viewpoint::top, 1.0f);
    EXPECT_TRUE(straightDown.pickRay({1, 1}, {300, 300})) << "the top view keeps a sliver of z";
}

TEST(SceneNavigator, SlabTestFindsWhereARayEntersABox)
{
    const BoundingBox box{{-1, -1, -1}, {1, 1, 1}};
    struct Case {
        const char* name;
        SceneNavigator::Ray ray;
        std::optional<glm::vec3> expected;
    };
    // A ray from inside enters at its own origin, not at a face. A zero direction component makes
    // a plain slab division infinite, and in the grazing case, where the origin lies in the face's
    // plane, 0 / 0 is NaN; the edge must still count as a hit.
    const std::vector<Case> cases{
        {"from the front", {{0, 0, 5}, {0, 0, -1}}, glm::vec3(0, 0, 1)},
        {"at a slant", {{-3, 0.5f, 0}, glm::normalize(glm::vec3(1, 0, 0))}, glm::vec3(-1, 0.5f, 0)},
        {"from inside: the origin", {{0.2f, 0.3f, 0.4f}, {0, 1, 0}}, glm::vec3(0.2f, 0.3f, 0.4f)},
        {"pointing away", {{0, 0, 5}, {0, 0, 1}}, std::nullopt},
        {"passing beside", {{3, 0, 5}, {0, 0, -1}}, std::nullopt},
        {"parallel to a slab, outside it", {{0, 2, 5}, {0, 0, -1}}, std::nullopt},
        {"parallel to a slab, within it", {{0, 0.5f, 5}, {0, 0, -1}}, glm::vec3(0, 0.5f, 1)},
        {"grazing an edge", {{1, 1, 5}, {0, 0, -1}}, glm::vec3(1, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto hit = SceneNavigator::entryPoint(c.ray, box);
        // ASSERT stops here on a mismatch, so the expected point is read only when it exists.
        ASSERT_EQ(hit.has_value(), c.expected.has_value());
        if (hit) {
            EXPECT_NEAR(hit->x, c.expected->x, 1e-5f);
            EXPECT_NEAR(hit->y, c.expected->y, 1e-5f);
            EXPECT_NEAR(hit->z, c.expected->z, 1e-5f);
        }
    }
}

TEST(SceneNavigator, BubbleKeepsInsideTheView)
{
    struct Case {
        float x;
        float width;
        float expected;
    };
    // The centre stays at least 40 from either edge: 395 in 400 becomes 360. In a width of 60 the
    // right bound, 20, falls below the left one, and the left bound of 40 wins.
    for (const Case& c : {Case{10, 400, 40}, Case{200, 400, 200}, Case{395, 400, 360}, Case{30, 60, 40},
                          Case{50, 60, 40}, Case{0, 0, 40}}) {
        SCOPED_TRACE(testing::Message() << c.x << " in " << c.width);
        EXPECT_EQ(SceneNavigator::bubbleCentreX(c.x, c.width), c.expected);
    }
}
