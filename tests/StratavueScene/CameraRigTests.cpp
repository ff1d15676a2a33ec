/*
 * Checks the orbit camera's arithmetic: where the eye lands for given angles, distance and pan,
 * how a drag becomes a pan step, and what makes two rigs equal. The rig is a plain value built in
 * the order azimuth, elevation, distance, pan. The target is not part of it and is passed in with
 * each query.
 */
#include "Stratavue/Scene/CameraRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace stratavue;

namespace {

void expectNear(const glm::vec3& actual, const glm::vec3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

constexpr float halfPi = std::numbers::pi_v<float> / 2.0f;

} // namespace

TEST(CameraRig, EyePosition)
{
    struct Case {
        const char* name;
        CameraRig rig;
        glm::vec3 target;
        glm::vec3 expected;
    };
    // The eye is the target plus the pan plus distance times the direction of the two angles. In
    // the last row (1,1,1) + (1,2,3) + (0,0,2) gives (2,3,6).
    const Case cases[] = {
        {"on the +Z side", {0.0f, 0.0f, 2.0f, glm::vec3(0.0f)}, glm::vec3(0.0f), {0.0f, 0.0f, 2.0f}},
        {"a quarter turn puts it on +X", {halfPi, 0.0f, 3.0f, glm::vec3(0.0f)}, glm::vec3(0.0f), {3.0f, 0.0f, 0.0f}},
        {"straight above", {0.0f, halfPi, 2.0f, glm::vec3(0.0f)}, glm::vec3(1.0f, 0.0f, 0.0f), {1.0f, 2.0f, 0.0f}},
        {"pan moves the eye with the look-at point",
         {0.0f, 0.0f, 2.0f, glm::vec3(1.0f, 2.0f, 3.0f)},
         glm::vec3(1.0f),
         {2.0f, 3.0f, 6.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(c.rig.eyePosition(c.target), c.expected);
    }
    // The viewing direction does not depend on the pan.
    const CameraRig still{0.4f, 0.3f, 5.0f, glm::vec3(0.0f)};
    CameraRig panned = still;
    panned.pan = glm::vec3(1.0f, -2.0f, 0.5f);
    expectNear(panned.eyePosition(glm::vec3(0.0f)) - panned.lookAt(glm::vec3(0.0f)),
               still.eyePosition(glm::vec3(0.0f)) - still.lookAt(glm::vec3(0.0f)));
}

TEST(CameraRig, PanStep)
{
    struct Case {
        const char* name;
        float elevation;
        glm::vec2 delta;
        glm::vec3 expected;
    };
    // One unit of drag moves the pan by scale times distance, here 0.5 * 2 = 1.
    const float d = 0.5f * 2.0f;
    const Case cases[] = {
        {"right drag moves against the right vector", 0.0f, {1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
        {"up drag moves along the up vector", 0.0f, {0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}},
        {"tilted: up the screen, not straight up",
         std::numbers::pi_v<float> / 4.0f,
         {0.0f, 1.0f},
         {0.0f, d * std::cos(std::numbers::pi_v<float> / 4.0f), -d * std::sin(std::numbers::pi_v<float> / 4.0f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraRig rig{0.0f, c.elevation, 2.0f, glm::vec3(0.0f)};
        rig.panBy(c.delta, 0.5f);
        expectNear(rig.pan, c.expected);
        // Panning must leave the angles and the distance exactly as they were, hence no tolerance.
        EXPECT_EQ(rig.azimuth, 0.0f);
        EXPECT_EQ(rig.elevation, c.elevation);
        EXPECT_EQ(rig.distance, 2.0f);
    }
}

TEST(CameraRig, EqualityComparesEveryPanComponent)
{
    const CameraRig a{0.1f, 0.2f, 3.0f, glm::vec3(1.0f, 2.0f, 3.0f)};
    CameraRig b = a;
    EXPECT_EQ(a, b);
    // Just the last component changes, so an equality that stopped at x and y would fail here.
    b.pan.z = 3.5f;
    EXPECT_NE(a, b);
}
