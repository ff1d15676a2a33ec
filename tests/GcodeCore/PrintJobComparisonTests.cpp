/*
 * Checks the comparison of two print jobs: which metrics are listed and in what order, when a
 * change counts as significant or as an improvement, and when the jobs look like different
 * objects. A factory builds jobs with a known size, layer count and purge length, so expected
 * values can be worked out by hand. Single metrics are also built directly, to test their
 * arithmetic without any job.
 */
#include "GcodeCore/PrintJobComparison.h"
#include "tests/support/JobFactory.h"

#include <gtest/gtest.h>

using namespace stratavue;

namespace {

using Key = PrintJobComparison::Metric::Key;

// Every layer gets two segments and two retractions, so three layers give 6 of each and five give
// 10. The layers' own z is left at 0, so a job's height has to come from its bounds.
PrintJob jobOf(double seconds, double filamentLength, glm::vec3 size, int layers = 3, double purge = 0.0)
{
    PrintJob job;
    job.estimatedDuration = Seconds{seconds};
    job.filamentLength = filamentLength;
    job.purgeFilamentLength = purge;
    job.layerHeight = 0.2;
    for (int i = 0; i < layers; ++i) {
        const Segment segment = test::moveBetween({}, {1, 0, 0}, SegmentKind::unknown);
        Layer layer = test::layerAt(i, 0.0, {segment, segment});
        layer.retractions.resize(2);
        job.layers.push_back(std::move(layer));
    }
    // The part measures `size`; the nozzle's centre line lies half a line inside it.
    job.partBounds.expand({0, 0, 0});
    job.partBounds.expand(size);
    // Keeps the two boxes apart, so a test notices if the wrong one is measured. For a size of 20
    // × 20 × 20 this box is 19.6 mm wide and 19.8 mm high, while the part box gives the round 20.
    job.bounds.expand({0.2f, 0.2f, 0.2f});
    job.bounds.expand(size - glm::vec3(0.2f, 0.2f, 0.0f));
    return job;
}

std::vector<Key> keysOf(const std::vector<PrintJobComparison::Metric>& metrics)
{
    std::vector<Key> keys;
    for (const auto& metric : metrics) {
        keys.push_back(metric.key);
    }
    return keys;
}

PrintJobComparison::Metric metric(double left, double right, bool lowerIsBetter = true)
{
    return {Key::duration, left, right, lowerIsBetter};
}

} // namespace

TEST(PrintJobComparison, KeyNames)
{
    // Going through the full key list means a key whose name cannot be read back fails here.
    for (Key key : allComparisonMetricKeys) {
        EXPECT_EQ(comparisonMetricKeyFromString(toString(key)), key);
    }
    EXPECT_EQ(metric(1, 2).id(), "duration");
    EXPECT_EQ(toString(Key::warningRisks), "warningRisks");
}

TEST(PrintJobComparison, MetricChanges)
{
    struct Case {
        const char* name;
        PrintJobComparison::Metric metric;
        std::optional<double> relative;
        bool significant;
        std::optional<bool> improvement;
    };
    // The limit is 1 per cent and belongs to the significant side: 100 to 101 counts, 100 to 100.9
    // does not. A change from zero has no relative size but is still significant. An improvement
    // is only stated for a significant change, and its direction depends on the flag, so 0 to 5 is
    // good or bad by that flag alone.
    const Case cases[] = {
        {"no change", metric(100, 100), 0.0, false, std::nullopt},
        {"0.9 per cent", metric(100, 100.9), 0.009, false, std::nullopt},
        {"1 per cent", metric(100, 101), 0.01, true, false},
        {"lower is better and lower", metric(100, 80), -0.2, true, true},
        {"higher is better and higher", metric(100, 120, false), 0.2, true, true},
        {"from zero", metric(0, 5, false), std::nullopt, true, true},
        {"from zero, lower is better", metric(0, 5), std::nullopt, true, false},
        {"both zero", metric(0, 0), std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.metric.delta(), c.metric.right - c.metric.left);
        // Ends the test on a mismatch, so the dereference below finds a value on both sides.
        ASSERT_EQ(c.metric.relativeDelta().has_value(), c.relative.has_value());
        if (c.relative) {
            EXPECT_NEAR(*c.metric.relativeDelta(), *c.relative, 1e-12);
        }
        EXPECT_EQ(c.metric.isSignificant(), c.significant);
        EXPECT_EQ(c.metric.isImprovement(), c.improvement);
    }
}

TEST(PrintJobComparison, IdenticalJobs)
{
    const PrintJob job = jobOf(3600, 5000, {20, 20, 20});
    const auto comparison = PrintJobComparison::compare(job, job, PrintCost::Rates{});
    // Purge mass is absent because neither job purges, while cost is present because rates were
    // given and both jobs have filament.
    EXPECT_EQ(
        keysOf(comparison.metrics),
        (std::vector<Key>{Key::duration, Key::cost, Key::filamentLength, Key::filamentMass, Key::layerCount,
                          Key::layerHeight, Key::segmentCount, Key::retractionCount, Key::height, Key::footprint}));
    EXPECT_TRUE(comparison.significantMetrics().empty());
    for (const auto& m : comparison.metrics) {
        EXPECT_FALSE(m.isImprovement().has_value()) << m.id();
    }
    EXPECT_FALSE(comparison.looksLikeDifferentObjects);
}

TEST(PrintJobComparison, MetricsListAndValues)
{
    struct Case {
        const char* name;
        PrintJob left, right;
        std::optional<PrintCost::Rates> rates;
        std::vector<Key> keys;
    };
    const std::vector<Key> nine{Key::duration,        Key::filamentLength, Key::filamentMass,
                                Key::layerCount,      Key::layerHeight,    Key::segmentCount,
                                Key::retractionCount, Key::height,         Key::footprint};
    std::vector<Key> all = nine;
    // The purge entry goes in first, while index 3 still means the place after filament mass. With
    // cost inserted first, the same index would put purge before filament mass.
    all.insert(all.begin() + 3, Key::purgeMass);
    all.insert(all.begin() + 1, Key::cost);
    // Cost is listed only when rates are given and both sides can be priced. Purge mass is listed
    // as soon as one side has some.
    const Case cases[] = {
        {"no rates", jobOf(3600, 5000, {20, 20, 20}), jobOf(1800, 4000, {20, 20, 10}), std::nullopt, nine},
        {"a job without filament has no cost", jobOf(3600, 0, {20, 20, 20}), jobOf(1800, 4000, {20, 20, 10}),
         PrintCost::Rates{}, nine},
        {"purge on one side and rates", jobOf(3600, 5000, {20, 20, 20}), jobOf(1800, 4000, {20, 20, 10}, 3, 300),
         PrintCost::Rates{}, all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keysOf(PrintJobComparison::compare(c.left, c.right, c.rates).metrics), c.keys);
    }

    const PrintJob left = jobOf(3600, 5000, {20, 20, 20}, 3);
    PrintJob right = jobOf(1800, 4000, {10, 20, 10}, 5, 300);
    // A missing layer height is reported as 0, as the expected metric below shows; the metric is
    // not left out.
    right.layerHeight.reset();
    const auto comparison = PrintJobComparison::compare(left, right, PrintCost::Rates{});
    auto find = [&](Key key) {
        for (const auto& m : comparison.metrics) {
            if (m.key == key) {
                return m;
            }
        }
        // Records the failure without ending the test, so a default metric is returned and the
        // remaining checks still run.
        ADD_FAILURE() << "missing " << toString(key);
        return PrintJobComparison::Metric{};
    };
    EXPECT_EQ(find(Key::duration), (PrintJobComparison::Metric{Key::duration, 3600, 1800, true}));
    EXPECT_EQ(find(Key::cost).left, PrintCost::estimate(left, PrintCost::Rates{})->total());
    EXPECT_EQ(find(Key::filamentMass).right, right.filamentMass());
    EXPECT_EQ(find(Key::purgeMass), (PrintJobComparison::Metric{Key::purgeMass, 0, right.purgeMass(), true}));
    EXPECT_EQ(find(Key::layerCount), (PrintJobComparison::Metric{Key::layerCount, 3, 5, false}));
    EXPECT_EQ(find(Key::layerHeight), (PrintJobComparison::Metric{Key::layerHeight, 0.2, 0, false}));
    EXPECT_EQ(find(Key::segmentCount), (PrintJobComparison::Metric{Key::segmentCount, 6, 10, false}));
    EXPECT_EQ(find(Key::retractionCount), (PrintJobComparison::Metric{Key::retractionCount, 6, 10, true}));
    EXPECT_EQ(find(Key::height), (PrintJobComparison::Metric{Key::height, 20, 10, false}));
    // Footprint is width times depth of the part box: 20 × 20 is 400 and 10 × 20 is 200. That is a
    // ratio of 2, which is why the jobs also look like different objects.
    EXPECT_EQ(find(Key::footprint), (PrintJobComparison::Metric{Key::footprint, 400, 200, false}));
    EXPECT_TRUE(comparison.looksLikeDifferentObjects);
}

TEST(PrintJobComparison, DifferentObjects)
{
    struct Case {
        const char* name;
        glm::vec3 left, right;
        bool different;
    };
    // The footprints are compared as larger to smaller, whichever side is larger. 150 to 100 is
    // exactly 1.5 and still passes as the same object, 151 to 100 does not. A footprint of zero
    // gives no ratio and so no verdict.
    const Case cases[] = {
        {"ratio exactly 1.5", {10, 10, 5}, {10, 15, 5}, false},
        {"ratio above 1.5", {10, 10, 5}, {10, 15.1f, 5}, true},
        {"smaller on the right", {10, 15.1f, 5}, {10, 10, 5}, true},
        {"a flat line has no footprint", {10, 0, 5}, {100, 100, 5}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto comparison =
            PrintJobComparison::compare(jobOf(60, 100, c.left), jobOf(60, 100, c.right), std::nullopt);
        EXPECT_EQ(comparison.looksLikeDifferentObjects, c.different);
    }

    PrintJob empty = jobOf(60, 100, {10, 10, 10});
    // Both boxes are emptied, so neither can supply a size. Height and footprint must then be 0,
    // not the extent of an inverted box.
    empty.bounds = BoundingBox::empty();
    empty.partBounds = BoundingBox::empty();
    const auto comparison = PrintJobComparison::compare(empty, jobOf(60, 100, {100, 100, 5}));
    EXPECT_EQ(comparison.metrics.back(), (PrintJobComparison::Metric{Key::footprint, 0, 10000, false}));
    // Height is the second to last metric, just before footprint, so this depends on the list
    // order.
    EXPECT_EQ(comparison.metrics[comparison.metrics.size() - 2].left, 0.0);
    EXPECT_FALSE(comparison.looksLikeDifferentObjects);
}

TEST(PrintJobComparison, SignificantMetricsByRelativeChange)
{
    PrintJobComparison comparison;
    // The sort uses the size of the change without its sign, so −50 % comes before +10 %. Duration
    // and height tie and must keep their order in this list.
    comparison.metrics = {
        {Key::duration, 100, 110, true},         // +10 %
        {Key::filamentLength, 100, 100.5, true}, // not significant
        {Key::purgeMass, 0, 5, true},            // no relative change: counts as 0
        {Key::layerCount, 100, 50, false},       // −50 %
        {Key::height, 10, 11, false},            // +10 %, after duration
        {Key::footprint, 0, 0, false},           // not significant
    };
    EXPECT_EQ(keysOf(comparison.significantMetrics()),
              (std::vector<Key>{Key::layerCount, Key::duration, Key::height, Key::purgeMass}));
}
