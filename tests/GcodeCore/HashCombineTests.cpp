/*
 * Checks that number hashing depends on order, length and value while treating both zeros alike. A
 * helper folds each list into one seed, and a table compares the results in pairs. The last test
 * carries the zero rule over to whole triangles.
 */
#include "GcodeCore/HashCombine.h"
#include "GcodeCore/Triangle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace stratavue;

namespace {

std::size_t combined(const std::vector<double>& numbers)
{
    std::size_t seed = 0;
    for (const double number : numbers) {
        hashCombine(seed, hashableNumber(number));
    }
    return seed;
}

} // namespace

TEST(HashCombine, OrderAndSignedZero)
{
    struct Case {
        const char* name;
        std::vector<double> left;
        std::vector<double> right;
        bool same;
    };
    // In the length case even a zero must change the seed, or {0.0} and {0.0, 0.0} would match.
    const Case cases[] = {
        {"equal lists", {1.0, 2.0}, {1.0, 2.0}, true},   {"signed zeros", {-0.0, 3.0}, {0.0, 3.0}, true},
        {"order counts", {1.0, 2.0}, {2.0, 1.0}, false}, {"length counts", {0.0}, {0.0, 0.0}, false},
        {"values count", {1.0, 2.0}, {1.0, 2.5}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(combined(c.left) == combined(c.right), c.same);
    }
    EXPECT_EQ(hashableNumber(-0.0f), 0.0f);
    // -0.0f == 0.0f is true, so only the sign bit shows which zero came back.
    EXPECT_FALSE(std::signbit(hashableNumber(-0.0f)));
    EXPECT_FALSE(std::signbit(hashableNumber(-0.0)));
}

TEST(HashCombine, EqualTrianglesHashAlike)
{
    const Triangle positive{{0.0f, 1.0f, 2.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const Triangle negative{{-0.0f, 1.0f, 2.0f}, {1.0f, -0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    // Unordered containers need equal keys to hash alike, so equality is established first.
    ASSERT_EQ(positive, negative);
    EXPECT_EQ(std::hash<Triangle>{}(positive), std::hash<Triangle>{}(negative));
}
