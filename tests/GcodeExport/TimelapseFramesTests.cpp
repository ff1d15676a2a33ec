/*
 * Checks the layer and camera arithmetic behind a print timelapse. A requested layer range is
 * first clamped to the layers the job has, then each frame number is mapped to a progress value, a
 * layer and the fraction of that layer shown, and that same kind of progress value places the
 * camera on its orbit. The tests are mostly tables of cases, with one sweep over many layer and
 * frame counts to check the end points and that the print never shrinks.
 */
#include "GcodeExport/TimelapseFrames.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace stratavue {
namespace {

TEST(TimelapseFrames, LayerRangeIsClampedToTheJob)
{
    // Both ends of a range are inclusive and count from zero, so 20 layers allow 0 to 19. The
    // lower end is clamped too: 25 to 30 collapses to {19, 19}, and -5 to -2 to {0, 0}. A job
    // without layers also gives {0, 0}, the same span as a job with one layer.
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
    // Progress is frame / (frameCount - 1), and a lone frame counts as 1.0. Multiplied by the
    // number of layers in the span, it gives the layers completed so far. Frame 225 of 450 over
    // 100 layers gives 22500 / 449, about 50.11: layer 50 at fraction 0.11. At progress 1.0 the
    // result stays on the last layer with fraction 1.0 instead of moving to a layer past the span.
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
        {"middle of 450 over 0…99", 225, 450, {0, 99}, 225.0 / 449.0, 50, 22500.0 / 449.0 - 50.0},
        {"last of 450 over 0…99", 449, 450, {0, 99}, 1.0, 99, 1.0},
        {"a single frame shows the finished print", 0, 1, {0, 99}, 1.0, 99, 1.0},
        {"one-layer range grows that layer", 3, 10, {7, 7}, 3.0 / 9.0, 7, 1.0 / 3.0},
        {"range 40…59 starts at 40", 0, 5, {40, 59}, 0.0, 40, 0.0},
        {"range 40…59 ends with 59 complete", 4, 5, {40, 59}, 1.0, 59, 1.0},
        {"range 40…59 halfway", 2, 5, {40, 59}, 0.5, 50, 0.0},
        {"no layers", 2, 5, {0, 0}, 0.5, 0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimelapseFramePosition position = timelapseFramePosition(c.frame, c.frameCount, c.span);
        EXPECT_DOUBLE_EQ(position.progress, c.progress);
        EXPECT_EQ(position.layer, c.layer);
        EXPECT_NEAR(position.fraction, c.fraction, 1e-9);
    }
}

TEST(TimelapseFrames, TheLastFrameShowsTheTopLayerComplete)
{
    const std::int64_t layerCounts[] = {1, 2, 3, 7, 100, 2000};
    const std::int64_t frameCounts[] = {1, 2, 3, 10, 450, 451};
    for (const std::int64_t layers : layerCounts) {
        for (const std::int64_t frames : frameCounts) {
            SCOPED_TRACE(testing::Message() << layers << " layers, " << frames << " frames");
            const TimelapseLayerSpan span{0, layers - 1};
            const TimelapseFramePosition last = timelapseFramePosition(frames - 1, frames, span);
            EXPECT_EQ(last.layer, layers - 1);
            EXPECT_DOUBLE_EQ(last.fraction, 1.0);
            // A lone frame is also the last one and shows the finished print, so the empty start
            // can only be checked with two or more frames.
            if (frames > 1) {
                const TimelapseFramePosition first = timelapseFramePosition(0, frames, span);
                EXPECT_EQ(first.layer, 0);
                EXPECT_DOUBLE_EQ(first.fraction, 0.0) << "the video starts on the empty plate";
            }
            // The print only grows: no frame shows less than the one before it.
            double shown = -1.0;
            for (std::int64_t frame = 0; frame < frames; ++frame) {
                const TimelapseFramePosition position = timelapseFramePosition(frame, frames, span);
                EXPECT_GE(position.fraction, 0.0);
                EXPECT_LE(position.fraction, 1.0);
                // Layer plus fraction gives one height that can be compared across layer changes:
                // layer 4 at 1.0 and layer 5 at 0.0 both give 5.0, hence the comparison allows
                // equality.
                const double now = static_cast<double>(position.layer) + position.fraction;
                EXPECT_GE(now, shown) << "frame " << frame;
                shown = now;
            }
        }
    }
}

TEST(TimelapseFrames, CameraCirclesThePrintAtTheGivenDistance)
{
    // A cube, whose picture is centred without moving the view: the eye circles its centre.
    std::vector<glm::vec3> cube;
    // The three low bits of i pick the x, y and z side, so the loop yields all eight corners; i =
    // 5 gives (0.02, 0, 0.02).
    for (int i = 0; i < 8; ++i)
        cube.push_back(
            glm::vec3((i & 1) != 0 ? 0.02f : 0.0f, (i & 2) != 0 ? 0.02f : 0.0f, (i & 4) != 0 ? 0.02f : 0.0f));
    const PrintFraming framing(cube, {600, 600});
    const glm::vec3 target = framing.centre();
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
        // Orbits turn about the y axis, so y keeps its start value. Progress 0.5 of a 180 degree
        // orbit is a 90 degree turn, which takes (x, z) to (z, -x); the full 180 degrees negates
        // both.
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
        const SceneCamera camera = timelapseCamera(framing, distance, c.motion, c.progress);
        const glm::vec3 eye = camera.eyePosition() - camera.lookAtPoint();
        const glm::vec3 expected = c.offset * distance;
        EXPECT_NEAR(eye.x, expected.x, 1e-5f);
        EXPECT_NEAR(eye.y, expected.y, 1e-5f);
        EXPECT_NEAR(eye.z, expected.z, 1e-5f);
        EXPECT_EQ(camera.target, target);
        EXPECT_LT(glm::length(camera.pan), 0.002f) << "a cube's picture is nearly centred on its centre";
    }
}

} // namespace
} // namespace stratavue
