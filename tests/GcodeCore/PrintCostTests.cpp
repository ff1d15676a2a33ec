/*
 * Checks how a job's filament weight and duration turn into money. A small factory builds jobs
 * from grams and seconds, and one table runs them through the estimate with different rates and an
 * optional duration that replaces the job's own. Results are compared in two parts, filament and
 * energy, and as their sum.
 */
#include "GcodeCore/PrintCost.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace stratavue;

namespace {

// Filament length (mm, 1.75 mm at 1.24 g/cm³) that weighs the given grams.
double lengthFor(double grams) { return grams / filamentMass(1.0, 1.75, 1.24); }

// The length is worked out for 1.75 mm filament even when another diameter is passed, so grams is
// the true weight only at the default diameter.
PrintJob jobOf(double grams, double seconds, double diameter = 1.75)
{
    PrintJob job;
    job.filament.diameter = diameter;
    job.filamentLength = lengthFor(grams);
    job.estimatedDuration = Seconds{seconds};
    return job;
}

} // namespace

TEST(PrintCost, DefaultRates)
{
    const auto rates = PrintCost::Rates::defaultRates();
    EXPECT_EQ(rates.spoolPrice, 22.0);
    EXPECT_EQ(rates.spoolWeight, 1000.0);
    EXPECT_EQ(rates.energyPrice, 0.25);
    EXPECT_EQ(rates.printerPower, 120.0);
    EXPECT_TRUE(rates.isUsable());
}

TEST(PrintCost, Estimates)
{
    struct Case {
        const char* name;
        PrintJob job;
        PrintCost::Rates rates;
        std::optional<Seconds> duration;
        std::optional<PrintCost> expected;
    };
    const PrintCost::Rates standard;
    // With the standard rates, 50 g of a 1000 g spool at 22.0 costs 1.10, and 120 W for two hours
    // is 0.24 kWh, which at 0.25 costs 0.06.
    const Case cases[] = {
        {"50 g over two hours", jobOf(50, 7200), standard, {}, PrintCost{1.10, 0.06}},
        {"an explicit duration wins even when shorter", jobOf(50, 7200), standard, Seconds{3600},
         PrintCost{1.10, 0.03}},
        {"fractions of a second are dropped", jobOf(50, 0), standard, Seconds{59.9},
         PrintCost{1.10, 0.25 * (120.0 * (59.0 / 3600.0) / 1000.0)}},
        {"no spool price", jobOf(50, 7200), {0.0, 1000.0, 0.25, 120.0}, {}, std::nullopt},
        {"no spool weight", jobOf(50, 7200), {22.0, 0.0, 0.25, 120.0}, {}, std::nullopt},
        {"no energy price", jobOf(50, 7200), {22.0, 1000.0, 0.0, 120.0}, {}, PrintCost{1.10, 0.0}},
        {"negative power", jobOf(50, 7200), {22.0, 1000.0, 0.25, -120.0}, {}, PrintCost{1.10, 0.0}},
        {"no filament", jobOf(0, 7200), standard, {}, std::nullopt},
        {"impossible diameter", jobOf(50, 7200, 0.4), standard, {}, std::nullopt},
        {"infinite duration", jobOf(50, 0), standard, Seconds{INFINITY}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cost = PrintCost::estimate(c.job, c.rates, c.duration);
        // Stops here on a mismatch, because the block below dereferences the expected cost.
        ASSERT_EQ(cost.has_value(), c.expected.has_value());
        if (cost) {
            EXPECT_NEAR(cost->filament, c.expected->filament, 1e-9);
            EXPECT_NEAR(cost->energy, c.expected->energy, 1e-12);
            EXPECT_NEAR(cost->total(), c.expected->total(), 1e-9);
            // A negative power must give plain zero; negative zero would pass the comparisons
            // above.
            EXPECT_FALSE(std::signbit(cost->energy));
        }
    }
}
