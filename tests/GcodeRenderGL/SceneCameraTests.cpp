/*
 * Checks the orbit camera's geometry without any rendering: angles, distance and pan go in, and
 * the eye position, look-at point and matrices that come out are compared with values worked out
 * by hand. World space has y up, and azimuth 0 puts the eye on the +z side of the target. The
 * tests build a camera by setting its fields or through the two factories, which turn a direction
 * into angles. Later tests push points through the view and projection matrices and check where
 * they land, including for degenerate input.
 */
#include "GcodeRender/GL/SceneCamera.h"

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include <cmath>

namespace stratavue {
namespace {

// Compares per component, so a failure names the axis; the tolerance absorbs rounding such as the
// cosine of a float half pi not being exactly zero.
void expectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(SceneCamera, EyePositionFollowsAnglesDistanceAndPan)
{
    struct Case {
        const char* name;
        float azimuth, elevation, distance;
        glm::vec3 pan, target, eye;
    };
    const float half = glm::half_pi<float>();
    // The eye is target + pan + distance along the direction of the angles: straight above, y = 1
    // + 1.5 = 2.5; with the pan, z = -1 + 2 = 1.
    const Case cases[] = {
        {"in front", 0.0f, 0.0f, 2.0f, glm::vec3(0.0f), glm::vec3(0.0f), {0.0f, 0.0f, 2.0f}},
        {"on the +x side", half, 0.0f, 3.0f, glm::vec3(0.0f), glm::vec3(0.0f), {3.0f, 0.0f, 0.0f}},
        {"straight above", 0.0f, half, 1.5f, glm::vec3(0.0f), glm::vec3(1.0f), {1.0f, 2.5f, 1.0f}},
        {"pan moves the eye too", 0.0f, 0.0f, 2.0f, {0.5f, 0.0f, -1.0f}, glm::vec3(0.0f), {0.5f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneCamera camera;
        camera.target = c.target;
        camera.azimuth = c.azimuth;
        camera.elevation = c.elevation;
        camera.distance = c.distance;
        camera.pan = c.pan;
        expectNear(camera.eyePosition(), c.eye);
        expectNear(camera.lookAtPoint(), c.target + c.pan);
    }
}

TEST(SceneCamera, ThreeQuarterViewUsesTheIsometricDirection)
{
    const SceneCamera camera = SceneCamera::threeQuarter({0.0f, 0.025f, 0.0f}, 0.6f);
    // For the direction (0.9, 0.75, 1), azimuth is atan(0.9 / 1) and elevation is atan(0.75 /
    // √(0.9² + 1²)).
    EXPECT_NEAR(glm::degrees(camera.azimuth), 41.99f, 0.01f);
    EXPECT_NEAR(glm::degrees(camera.elevation), 29.14f, 0.01f);
    EXPECT_EQ(camera.distance, 0.6f);
    EXPECT_EQ(camera.pan, glm::vec3(0.0f));
    const glm::vec3 direction = glm::normalize(camera.eyePosition() - camera.target);
    expectNear(direction, glm::normalize(glm::vec3(0.9f, 0.75f, 1.0f)));
}

TEST(SceneCamera, LookingStraightDownKeepsAUsableDirection)
{
    // The small z share keeps the direction just off vertical: atan(1 / 0.001) is about 89.94°.
    const SceneCamera top = SceneCamera::looking(glm::vec3(0.0f), {0.0f, 1.0f, 0.001f}, 1.0f);
    EXPECT_NEAR(glm::degrees(top.elevation), 89.94f, 0.01f);
    // A view direction parallel to the up vector would give a zero cross product, and normalising
    // that spreads NaN through the matrix.
    const glm::mat4 view = top.viewMatrix();
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_TRUE(std::isfinite(view[column][row]));
        }
    }
}

TEST(SceneCamera, ViewMatrixPutsTheLookAtPointOnTheAxisAtTheDistance)
{
    SceneCamera camera = SceneCamera::threeQuarter({0.1f, 0.02f, -0.05f}, 0.3f);
    camera.pan = {0.01f, 0.0f, 0.02f};
    const glm::vec4 centre = camera.viewMatrix() * glm::vec4(camera.lookAtPoint(), 1.0f);
    EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
    // View space looks along -z, so a point 0.3 ahead has z = -0.3.
    EXPECT_NEAR(centre.z, -0.3f, 1e-5f);
}

TEST(SceneCamera, ClipPlanesFollowTheDistance)
{
    struct Case {
        const char* name;
        float distance;
    };
    const Case cases[] = {{"a few millimetres", 0.0072f}, {"framing a plate", 0.6f}, {"far out", 3.6f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneCamera camera;
        camera.distance = c.distance;
        EXPECT_NEAR(camera.nearPlane(), c.distance * 0.02f, 1e-7f);
        EXPECT_NEAR(camera.farPlane(), c.distance * 200.0f, 1e-4f);
        // The look-at point and anything a little nearer than it stay inside the depth range.
        const glm::mat4 clip = camera.projectionMatrix(4.0f / 3.0f) * camera.viewMatrix();
        // Shares of the distance, all between the near plane at 0.02 and the far plane at 200.
        for (float share : {0.1f, 1.0f, 50.0f}) {
            const glm::vec3 forward = glm::normalize(camera.lookAtPoint() - camera.eyePosition());
            const glm::vec4 p = clip * glm::vec4(camera.eyePosition() + forward * c.distance * share, 1.0f);
            EXPECT_GT(p.z / p.w, -1.0f) << share;
            EXPECT_LT(p.z / p.w, 1.0f) << share;
        }
    }
}

TEST(SceneCamera, VerticalFieldOfViewIsFortyDegrees)
{
    SceneCamera camera;
    camera.distance = 1.0f;
    const glm::mat4 projection = camera.projectionMatrix(2.0f);
    // A point at the top edge of the view: y = z · tan(20°).
    const float z = -0.5f;
    const glm::vec4 top = projection * glm::vec4(0.0f, -z * std::tan(glm::radians(20.0f)), z, 1.0f);
    EXPECT_NEAR(top.y / top.w, 1.0f, 1e-5f);
    // With an aspect of 2 the right edge lies twice as far out as the top edge.
    const glm::vec4 right = projection * glm::vec4(-z * std::tan(glm::radians(20.0f)) * 2.0f, 0.0f, z, 1.0f);
    EXPECT_NEAR(right.x / right.w, 1.0f, 1e-5f);
}

TEST(SceneCamera, DegenerateValuesStayFinite)
{
    SceneCamera camera;
    // A near plane of zero, or one equal to the far plane, would make the perspective depth terms
    // degenerate.
    camera.distance = 0.0f;
    EXPECT_GT(camera.nearPlane(), 0.0f);
    EXPECT_GT(camera.farPlane(), camera.nearPlane());
    const glm::mat4 projection = camera.projectionMatrix(0.0f);
    EXPECT_TRUE(std::isfinite(projection[0][0]));
    // A zero vector has no direction to normalise; both angles must come out as 0, not NaN.
    const SceneCamera noDirection = SceneCamera::looking(glm::vec3(1.0f), glm::vec3(0.0f), 2.0f);
    EXPECT_EQ(noDirection.azimuth, 0.0f);
    EXPECT_EQ(noDirection.elevation, 0.0f);
}

} // namespace
} // namespace stratavue
