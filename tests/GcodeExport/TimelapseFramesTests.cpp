#include "GcodeExport/TimelapseFrames.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace stratavue {
namespace {

TEST(TimelapseFrames, LayerRangeIsClampedToTheJob)
{
    struct Case {
        std::string_view name;
        ExportLayerRange wanted;
        std::int64_t layerCount;
        TimelapseLayerSpan span;
    };
    const Case cases[] = {
        {"inside the job", {40, 59}, 100, {40, 59}},
        {"past the end", {25, 30}, 20, {19, 19}},
        {"wider than the job", {-3, 500}, 20, {0, 19}},
        {"one layer", {7, 7}, 20, {7, 7}},
        {"upper below the raised lower", {-5, -2}, 20, {0, 0}},
        {"no layers", {3, 9}, 0, {0, 0}},
        {"a single layer job", {0, 10}, 1, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clampLayerRange(c.wanted, c.layerCount), c.span);
    }
}

TEST(TimelapseFrames, FramesWalkTheRangeFromItsFirstLayerToItsLast)
{
    struct Case {
        std::string_view name;
        std::int64_t frame;
        std::int64_t frameCount;
        TimelapseLayerSpan span;
        double progress;
        std::int64_t layer;
        double fraction;
    };
    const Case cases[] = {
        {"first of 450 over 0…99", 0, 450, {0, 99}, 0.0, 0, 0.0},
        {"middle of 450 over 0…99", 225, 450, {0, 99}, 225.0 / 449.0, 49, 22275.0 / 449.0 - 49.0},
        {"last of 450 over 0…99", 449, 450, {0, 99}, 1.0, 99, 0.0},
        {"a single frame shows the end", 0, 1, {0, 99}, 1.0, 99, 0.0},
        {"one-layer range", 3, 10, {7, 7}, 3.0 / 9.0, 7, 0.0},
        {"range 40…59 starts at 40", 0, 5, {40, 59}, 0.0, 40, 0.0},
        {"range 40…59 ends at 59", 4, 5, {40, 59}, 1.0, 59, 0.0},
        {"range 40…59 halfway", 2, 5, {40, 59}, 0.5, 49, 0.5},
        {"no layers", 2, 5, {0, 0}, 0.5, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimelapseFramePosition position = timelapseFramePosition(c.frame, c.frameCount, c.span);
        EXPECT_DOUBLE_EQ(position.progress, c.progress);
        EXPECT_EQ(position.layer, c.layer);
        EXPECT_NEAR(position.fraction, c.fraction, 1e-9);
    }
    EXPECT_NEAR(timelapseFramePosition(225, 450, {0, 99}).fraction, 0.6102, 1e-4);
}

TEST(TimelapseFrames, CameraCirclesItsTargetAtTheFramingDistance)
{
    const glm::vec3 target(0.01f, 0.02f, -0.03f);
    constexpr float distance = 0.5f;
    const glm::vec3 start = timelapseStartOffset();
    EXPECT_NEAR(glm::length(start), 1.0f, 1e-6f);
    EXPECT_NEAR(start.x, 0.5843f, 1e-4f);
    EXPECT_NEAR(start.y, 0.4869f, 1e-4f);
    EXPECT_NEAR(start.z, 0.6492f, 1e-4f);

    struct Case {
        std::string_view name;
        CameraMotion motion;
        double progress;
        glm::vec3 offset; // of the eye from the target, in units of the distance
    };
    const Case cases[] = {
        {"fixed at the start", CameraMotion::fixed(), 0.0, start},
        {"fixed at the end", CameraMotion::fixed(), 1.0, start},
        {"full orbit ends where it began", CameraMotion::orbit(360), 1.0, start},
        {"orbit at its start", CameraMotion::orbit(180), 0.0, start},
        {"half turn", CameraMotion::orbit(180), 1.0, {-start.x, start.y, -start.z}},
        {"quarter turn", CameraMotion::orbit(180), 0.5, {start.z, start.y, -start.x}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SceneCamera camera = timelapseCamera(target, distance, c.motion, c.progress);
        const glm::vec3 eye = camera.eyePosition();
        const glm::vec3 expected = target + c.offset * distance;
        EXPECT_NEAR(eye.x, expected.x, 1e-5f);
        EXPECT_NEAR(eye.y, expected.y, 1e-5f);
        EXPECT_NEAR(eye.z, expected.z, 1e-5f);
        EXPECT_EQ(camera.lookAtPoint(), target);
    }
}

} // namespace
} // namespace stratavue
