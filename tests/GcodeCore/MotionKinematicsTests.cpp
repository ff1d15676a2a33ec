#include "GcodeCore/MotionKinematics.h"
#include "GcodeCore/PrintJob.h"
#include "tests/support/JobFactory.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <limits>
#include <random>

using namespace stratavue;

namespace {

Segment move(glm::vec3 from, glm::vec3 to, float feedrate, SegmentKind kind = SegmentKind::infill)
{
    return test::moveBetween(from, to, kind, feedrate);
}

Layer layerOf(int id, std::vector<Segment> segments) { return test::layerAt(id, 0.0, std::move(segments)); }

double scheduled(std::vector<Segment> segments, double acceleration)
{
    const std::vector<Layer> layers{layerOf(0, std::move(segments))};
    return MotionKinematics::schedule(layers, MotionKinematics::Limits(acceleration)).total.count();
}

// A reproducible job of many layers with turns, reversals, skipped moves and speed changes.
std::vector<Layer> randomLayers(std::size_t layerCount, std::size_t segmentsPerLayer, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> step(-20.0f, 20.0f);
    std::uniform_int_distribution<int> pick(0, 19);
    const float feedrates[] = {0.0f, 600.0f, 1800.0f, 3000.0f, 9000.0f};
    std::vector<Layer> layers;
    for (std::size_t l = 0; l < layerCount; ++l) {
        std::vector<Segment> segments;
        glm::vec3 at{100.0f, 100.0f, 0.2f * float(l + 1)};
        for (std::size_t s = 0; s < segmentsPerLayer; ++s) {
            const int choice = pick(random);
            const glm::vec3 to = choice == 0 ? at : at + glm::vec3(step(random), step(random), 0.0f);
            const auto kind = allSegmentKinds[static_cast<std::size_t>(choice) % segmentKindCount];
            segments.push_back(move(at, to, feedrates[static_cast<std::size_t>(choice) % 5], kind));
            at = to;
        }
        layers.push_back(layerOf(static_cast<int>(l), std::move(segments)));
    }
    return layers;
}

constexpr double inf = std::numeric_limits<double>::infinity();

} // namespace

TEST(MotionKinematics, LimitsFallBackToTheDefaultAcceleration)
{
    struct Case {
        const char* name;
        double given, held;
    };
    const Case cases[] = {
        {"one", 1.0, 2500.0},
        {"zero", 0.0, 2500.0},
        {"negative", -300.0, 2500.0},
        {"nan", std::nan(""), 2500.0},
        {"infinite", inf, 2500.0},
        {"just above one", 1.5, 1.5},
        {"printer value", 4000.0, 4000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MotionKinematics::Limits(c.given).acceleration, c.held);
    }
}

TEST(MotionKinematics, SegmentTimes)
{
    const float f100 = 6000.0f; // 100 mm/s
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        double acceleration;
        double expected;
    };
    const Case cases[] = {
        {"long move reaches its speed", {move({0, 0, 0}, {100, 0, 0}, f100)}, 1000, 0.1 + 0.1 + 90.0 / 100.0},
        {"short move never reaches it", {move({0, 0, 0}, {1, 0, 0}, f100)}, 2500, 2.0 * 50.0 / 2500.0},
        {"collinear moves pass the junction at full speed",
         {move({0, 0, 0}, {50, 0, 0}, f100), move({50, 0, 0}, {100, 0, 0}, f100)},
         1000,
         1.1},
        {"a reversal stops at the junction",
         {move({0, 0, 0}, {50, 0, 0}, f100), move({50, 0, 0}, {0, 0, 0}, f100)},
         1000,
         2.0 * (0.2 + 40.0 / 100.0)},
        {"the slower move sets the junction speed",
         {move({0, 0, 0}, {50, 0, 0}, f100), move({50, 0, 0}, {100, 0, 0}, 3000.0f)},
         1000,
         0.5625 + 1.025},
        {"skipped moves do not break the look-ahead",
         {move({0, 0, 0}, {50, 0, 0}, f100), move({50, 0, 0}, {50, 0, 0}, f100), move({50, 0, 0}, {60, 0, 0}, 0.0f),
          move({60, 0, 0}, {70, 0, 0}, -50.0f), move({50, 0, 0}, {100, 0, 0}, f100)},
         1000,
         1.1},
        {"a move too short to slow down keeps its mean speed",
         {move({-50, 0, 0}, {0, 0, 0}, f100), move({0, 0, 0}, {0.01f, 0, 0}, f100),
          move({0.01f, 0, 0}, {-50, 0, 0}, f100)},
         1000,
         0.55 + 0.01 / 50.0 + (0.2 + 40.01 / 100.0)}, // enters at 100 mm/s, must stop within 0.01 mm
        {"moves in Z count", {move({0, 0, 0}, {0, 0, 100}, f100)}, 1000, 1.1},
        {"zero length and zero feed rate take no time",
         {move({1, 1, 1}, {1, 1, 1}, f100), move({0, 0, 0}, {5, 0, 0}, 0.0f)},
         1000,
         0.0},
        {"infinite feed rate takes no time",
         {move({0, 0, 0}, {5, 0, 0}, std::numeric_limits<float>::infinity())},
         1000,
         0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(scheduled(c.segments, c.acceleration), c.expected, 1e-6);
    }
}

TEST(MotionKinematics, RightAngleJunction)
{
    // 100 mm/s then a right turn: the junction is 100 × sqrt(0.5) mm/s.
    const double a = 1000.0;
    const double j = 100.0 * std::sqrt(0.5);
    const double first = 0.1 + (100.0 - j) / a + (50.0 - 5.0 - (10000.0 - j * j) / (2 * a)) / 100.0;
    const double second = (100.0 - j) / a + 0.1 + (50.0 - (10000.0 - j * j) / (2 * a) - 5.0) / 100.0;
    EXPECT_NEAR(scheduled({move({0, 0, 0}, {50, 0, 0}, 6000.0f), move({50, 0, 0}, {50, 50, 0}, 6000.0f)}, a),
                first + second, 1e-5);
}

TEST(MotionKinematics, EmptyJobAndEmptyLayers)
{
    const auto none = MotionKinematics::schedule(std::vector<Layer>{});
    EXPECT_EQ(none.total, Seconds{0.0});
    EXPECT_TRUE(none.byKind.empty());
    EXPECT_TRUE(none.layerDurations.empty());

    const std::vector<Layer> layers{layerOf(0, {}), layerOf(1, {move({0, 0, 0}, {0, 0, 0}, 6000.0f)})};
    const auto idle = MotionKinematics::schedule(layers);
    EXPECT_EQ(idle.total, Seconds{0.0});
    EXPECT_TRUE(idle.byKind.empty());
    EXPECT_EQ(idle.layerDurations, (std::vector<Seconds>{Seconds{0.0}, Seconds{0.0}}));
}

TEST(MotionKinematics, EveryLayerStartsAndEndsAtRest)
{
    // The same straight line split over two layers is two separate stops.
    const std::vector<Layer> layers{layerOf(0, {move({0, 0, 0}, {50, 0, 0}, 6000.0f, SegmentKind::travel)}),
                                    layerOf(1, {move({50, 0, 0}, {100, 0, 0}, 6000.0f, SegmentKind::perimeterOuter)})};
    const auto result = MotionKinematics::schedule(layers, MotionKinematics::Limits(1000.0));
    ASSERT_EQ(result.layerDurations.size(), 2u);
    EXPECT_NEAR(result.layerDurations[0].count(), 0.2 + 40.0 / 100.0, 1e-9);
    EXPECT_NEAR(result.layerDurations[1].count(), 0.2 + 40.0 / 100.0, 1e-9);
    ASSERT_EQ(result.byKind.size(), 2u);
    EXPECT_EQ(result.byKind.at(SegmentKind::travel), result.layerDurations[0]);
    EXPECT_EQ(result.byKind.at(SegmentKind::perimeterOuter), result.layerDurations[1]);
    EXPECT_EQ(result.total.count(), result.layerDurations[0].count() + result.layerDurations[1].count());
}

TEST(MotionKinematics, DirectlySetLimitsFollowTheSameRule)
{
    MotionKinematics::Limits limits;
    limits.acceleration = 0.0;
    const std::vector<Layer> layers{layerOf(0, {move({0, 0, 0}, {1, 0, 0}, 6000.0f)})};
    EXPECT_NEAR(MotionKinematics::schedule(layers, limits).total.count(), 2.0 * 50.0 / 2500.0, 1e-9);
}

TEST(MotionKinematics, TotalsAreTheLayerSumsWhateverTheThreadCount)
{
    const auto layers = randomLayers(300, 400, 7);
    const auto parallel = MotionKinematics::schedule(layers);
    MotionKinematics::Schedule single;
    tbb::task_arena one(1);
    one.execute([&] { single = MotionKinematics::schedule(layers); });

    EXPECT_EQ(parallel.total.count(), single.total.count());
    EXPECT_EQ(parallel.layerDurations, single.layerDurations);
    EXPECT_EQ(parallel.byKind, single.byKind);

    double sum = 0.0;
    double kinds = 0.0;
    double atFeedrate = 0.0;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        sum += parallel.layerDurations[i].count();
        atFeedrate += layers[i].duration().count();
    }
    for (const auto& [kind, time] : parallel.byKind) {
        kinds += time.count();
    }
    EXPECT_EQ(parallel.total.count(), sum);
    EXPECT_NEAR(kinds, sum, 1e-9 * sum);
    // Accelerating never makes a move faster than its feed rate.
    EXPECT_GE(parallel.total.count(), atFeedrate * (1.0 - 1e-9));
    EXPECT_EQ(parallel.byKind.size(), segmentKindCount);
}
