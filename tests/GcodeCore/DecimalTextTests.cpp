/*
 * Checks which texts are taken as numbers and what value they give, for float, double and 64-bit
 * integer parsing. The whole text has to be a number: blanks, stray characters and doubled signs
 * give an empty result. The parsers part ways on size, since floating-point text beyond the range
 * becomes infinity or zero while integer text beyond it is refused.
 */
#include "GcodeCore/DecimalText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace stratavue;

namespace {
constexpr float infinity = std::numeric_limits<float>::infinity();
} // namespace

TEST(DecimalText, NumberText)
{
    struct Case {
        const char* text;
        std::optional<float> expected;
    };
    // 1e39 exceeds the largest float, about 3.4e38, and becomes infinity; 1e-50 falls to zero, but
    // 1e-40 survives as a subnormal. Hexadecimal text is accepted.
    const Case cases[] = {
        {"1.5", 1.5f},         {"+2", 2.0f},          {"-0.25", -0.25f},    {"1e3", 1000.0f},     {".5", 0.5f},
        {"0x1p3", 8.0f},       {"1e39", infinity},    {"-1e39", -infinity}, {"1e-50", 0.0f},      {"1e-40", 1e-40f},
        {"", std::nullopt},    {"1,5", std::nullopt}, {" 1", std::nullopt}, {"1e", std::nullopt}, {"++1", std::nullopt},
        {"+-1", std::nullopt}, {"abc", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseFloatText(c.text), c.expected);
    }
    // Checked outside the table because NaN is unequal even to itself.
    EXPECT_TRUE(std::isnan(*parseFloatText("nan")));
    EXPECT_EQ(parseIntegerText("+12"), 12);
    EXPECT_EQ(parseIntegerText("-3"), -3);
    EXPECT_EQ(parseIntegerText("99999999999999999999"), std::nullopt);
    // A point is refused even where the value is whole.
    EXPECT_EQ(parseIntegerText("1.0"), std::nullopt);
}

TEST(DecimalText, DoubleAndIntegerText)
{
    constexpr double doubleInfinity = std::numeric_limits<double>::infinity();
    // Both parsers read the same text, and each column stands alone: "0.2" is a number but no
    // integer.
    struct Case {
        const char* text;
        std::optional<double> number;
        std::optional<std::int64_t> integer;
    };
    // The two integer limits are accepted exactly. As a double, 9223372036854775807 rounds to the
    // nearest one, 9223372036854775808.
    const Case cases[] = {
        {"0.2", 0.2, std::nullopt},
        {"-12", -12.0, -12},
        {"+7", 7.0, 7},
        {"INF", doubleInfinity, std::nullopt},
        {"1e400", doubleInfinity, std::nullopt},
        {"-1e400", -doubleInfinity, std::nullopt},
        {"1e-400", 0.0, std::nullopt},
        {"9223372036854775807", 9223372036854775807.0, std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", -9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
        {"--1", std::nullopt, std::nullopt},
        {"-+1", std::nullopt, std::nullopt},
        {"1.2.3", std::nullopt, std::nullopt},
        {"2 ", std::nullopt, std::nullopt},
        {"0x", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {".", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseDoubleText(c.text), c.number);
        EXPECT_EQ(parseIntegerText(c.text), c.integer);
    }
}
