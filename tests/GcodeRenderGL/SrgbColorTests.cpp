/*
 * Holds srgbToLinear and linearToSrgb to fixed pairs of the sRGB curve, then to their clamping and
 * to the vector form that carries an alpha.
 */
#include "GcodeRender/GL/SrgbColor.h"

#include <gtest/gtest.h>

#include <limits>

namespace stratavue {
namespace {

TEST(SrgbColor, ConvertsBothWaysWithTheStandardCurve)
{
    struct Case {
        const char* name;
        float srgb, linear;
    };
    const Case cases[] = {
        {"black", 0.0f, 0.0f},
        {"white", 1.0f, 1.0f},
        {"mid grey", 0.5f, 0.2140411f},
        {"dark, on the line", 0.02f, 0.02f / 12.92f},
        {"filament orange red", 232.0f / 255.0f, 0.8069522f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(srgbToLinear(c.srgb), c.linear, 1e-5f);
        EXPECT_NEAR(linearToSrgb(c.linear), c.srgb, 1e-5f);
    }
}

TEST(SrgbColor, OutOfRangeValuesAreClamped)
{
    EXPECT_EQ(srgbToLinear(-0.5f), 0.0f);
    EXPECT_EQ(srgbToLinear(2.0f), 1.0f);
    // NaN fails every comparison, so a clamp can let it through; both directions must turn it into
    // 0.
    EXPECT_EQ(srgbToLinear(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(linearToSrgb(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    const glm::vec4 color = srgbToLinear(glm::vec4(1.0f, 0.5f, 0.0f, 0.35f));
    // Alpha is coverage, not light: it must come back exactly, while green follows the curve.
    EXPECT_EQ(color.a, 0.35f);
    EXPECT_NEAR(color.g, 0.2140411f, 1e-5f);
}

} // namespace
} // namespace stratavue
