/*
 * Pins down the isometric projection: its axis directions, the corner order of a box, and the
 * fitting of a box into a drawing area. Fitting returns an optional projection, which is empty for
 * boxes, sizes or margins that allow no usable scale. For accepted boxes the corners are projected
 * and their extent is measured against the area and its margin.
 */
#include "GcodeCore/IsometricProjection.h"

#include <glm/common.hpp>
#include <gtest/gtest.h>

using namespace stratavue;

namespace {

BoundingBox box(glm::vec3 min, glm::vec3 max) { return BoundingBox{min, max}; }

} // namespace

TEST(IsometricProjection, Project)
{
    // The sideways shifts of x and y cancel, while each lowers the result by half: -0.5 - 0.5 =
    // -1.
    EXPECT_EQ(IsometricProjection::project({1, 1, 0}), glm::dvec2(0, -1));
    EXPECT_EQ(IsometricProjection::project({0, 0, 1}), glm::dvec2(0, 1));
    // Exact comparison ties the code to the rounded factor 0.8660254; a more precise half square
    // root of 3 would fail.
    EXPECT_EQ(IsometricProjection::project({2, 0, 0}), glm::dvec2(2 * 0.8660254, -1));
    // Scale applies before the offset: z = 1 projects to (0, 1), then 2 * 1 + 20 = 22.
    const IsometricProjection projection{2.0, {10.0, 20.0}};
    EXPECT_EQ(projection.point({0, 0, 1}), glm::dvec2(10, 22));
}

TEST(IsometricProjection, CornersOrder)
{
    const auto corners = box({0, 1, 2}, {10, 11, 12}).corners();
    // x changes fastest, then y, then z.
    const std::vector<glm::vec3> expected{{0, 1, 2},  {10, 1, 2},  {0, 11, 2},  {10, 11, 2},
                                          {0, 1, 12}, {10, 1, 12}, {0, 11, 12}, {10, 11, 12}};
    EXPECT_EQ(corners, expected);
    EXPECT_TRUE(BoundingBox::empty().corners().empty());
}

TEST(IsometricProjection, FittingRefusals)
{
    struct Case {
        const char* name;
        BoundingBox bounds;
        glm::dvec2 size;
        double margin;
    };
    // A single point has no extent to scale, and a margin of 0.5 on both sides leaves 1 - 2 * 0.5
    // = 0 of the area.
    const Case cases[] = {
        {"empty box", BoundingBox::empty(), {900, 600}, 0.08},
        {"box empty in z only", box({0, 0, 5}, {10, 10, 4}), {900, 600}, 0.08},
        {"single point", box({3, 3, 3}, {3, 3, 3}), {900, 600}, 0.08},
        {"zero width", box({0, 0, 0}, {10, 10, 10}), {0, 600}, 0.08},
        {"zero height", box({0, 0, 0}, {10, 10, 10}), {900, 0}, 0.08},
        {"margin of one half", box({0, 0, 0}, {10, 10, 10}), {900, 600}, 0.5},
        {"margin above one half", box({0, 0, 0}, {10, 10, 10}), {900, 600}, 0.7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(IsometricProjection::fitting(c.bounds, c.size, c.margin).has_value());
    }
}

TEST(IsometricProjection, FittedBoxLiesCentredWithinTheMargin)
{
    struct Case {
        const char* name;
        BoundingBox bounds;
        glm::dvec2 size;
        double margin;
    };
    // The boxes differ in which direction limits the scale: width for the flat box, height for the
    // tower. The vertical line has zero projected width and must still fit by height alone, at 100
    // * 0.84 / 10 = 8.4.
    const Case cases[] = {
        {"cube in the preview", box({100, 90, 0}, {140, 120, 20}), {900, 640}, 0.08},
        {"flat box", box({0, 0, 0}, {50, 20, 0}), {300, 300}, 0.1},
        {"tall tower", box({0, 0, 0}, {5, 5, 200}), {900, 640}, 0.0},
        {"vertical line", box({5, 5, 0}, {5, 5, 10}), {100, 100}, 0.08},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto projection = IsometricProjection::fitting(c.bounds, c.size, c.margin);
        ASSERT_TRUE(projection.has_value());
        EXPECT_GT(projection->scale, 0.0);
        // Starting far beyond the projected corners lets the first corner set both bounds.
        glm::dvec2 low{1e300}, high{-1e300};
        for (const glm::vec3& corner : c.bounds.corners()) {
            const glm::dvec2 p = projection->point(corner);
            low = glm::min(low, p);
            high = glm::max(high, p);
        }
        const glm::dvec2 inset = c.size * c.margin;
        // The rounding allowance grows with the area: a longer side of 900 allows 9e-7.
        const double tolerance = 1e-9 * std::max(c.size.x, c.size.y);
        EXPECT_GE(low.x, inset.x - tolerance);
        EXPECT_GE(low.y, inset.y - tolerance);
        EXPECT_LE(high.x, c.size.x - inset.x + tolerance);
        EXPECT_LE(high.y, c.size.y - inset.y + tolerance);
        EXPECT_NEAR((low.x + high.x) / 2, c.size.x / 2, tolerance);
        EXPECT_NEAR((low.y + high.y) / 2, c.size.y / 2, tolerance);
        // The fit is tight in at least one direction.
        EXPECT_TRUE(std::abs(high.x - low.x - c.size.x * (1 - 2 * c.margin)) < tolerance ||
                    std::abs(high.y - low.y - c.size.y * (1 - 2 * c.margin)) < tolerance);
    }
}
