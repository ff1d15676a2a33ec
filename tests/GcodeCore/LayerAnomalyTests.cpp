/*
 * Checks which layers of a print are reported as unusual in duration, retraction count or
 * extrusion speed. jobOf turns a list of LayerPlan values into a PrintJob, and
 * PrintAnalysis::anomalies compares each layer with the medians of the job, leaving out layer 0.
 * Tests start from identical typical layers and change a few, so the medians stay known and the
 * expected severities can be worked out by hand. Findings come back ordered by severity, then by
 * layer, and are cut to a limit.
 */
#include "GcodeCore/PrintAnalysis.h"
#include "tests/support/JobFactory.h"

#include <gtest/gtest.h>

#include <vector>

using namespace stratavue;

namespace {

// One layer of a test job: how long it lasts, how often it retracts, how fast it extrudes.
struct LayerPlan {
    double seconds = 10.0;
    int retractions = 2;
    float extrusionFeedrate = 3000.0f; // 0: its extrusion moves carry no feed rate
    // Leaves the layer with its travel move alone, so it has a duration but no extrusion to
    // measure.
    bool travelOnly = false;
};

// Stores no duration per layer, only start times taken from a running clock. A layer lasts until
// the next one starts, and the last one until estimatedDuration, so the clock must advance after
// the layer is built.
PrintJob jobOf(const std::vector<LayerPlan>& plans)
{
    PrintJob job;
    double clock = 0.0;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const LayerPlan& plan = plans[i];
        const double z = 0.2 * double(i + 1);
        // Travel feed rates never count as extrusion speed.
        std::vector<Segment> segments{
            test::moveBetween({0, 0, float(z)}, {5, 0, float(z)}, SegmentKind::travel, 9000.0f)};
        if (!plan.travelOnly) {
            const glm::vec3 from{5, 0, float(z)};
            const glm::vec3 to{5, 5, float(z)};
            segments.push_back(test::moveBetween(from, to, SegmentKind::perimeterOuter, plan.extrusionFeedrate, 0.2f));
            // The infill runs at half the planned speed. Tests expect the planned value as the
            // layer's speed, which shows that the fastest extrusion counts and a slower one beside
            // it does not lower the result.
            segments.push_back(test::moveBetween(from, to, SegmentKind::infill, plan.extrusionFeedrate * 0.5f, 0.2f));
        }
        Layer layer = test::layerAt(static_cast<int>(i), z, std::move(segments), Seconds{clock});
        // The entries are default-made, since only their number matters to these tests.
        layer.retractions.resize(static_cast<std::size_t>(plan.retractions));
        job.layers.push_back(std::move(layer));
        clock += plan.seconds;
    }
    job.estimatedDuration = Seconds{clock};
    return job;
}

// Layers of 10 s, 2 retractions and a feed rate of 3000, which makes those three numbers the
// medians in most tests below.
std::vector<LayerPlan> typical(std::size_t count) { return std::vector<LayerPlan>(count); }

} // namespace

TEST(LayerAnomalies, DefaultOptions)
{
    const auto options = PrintAnalysis::Options::defaultOptions();
    EXPECT_EQ(options.highFactor, 3.0);
    EXPECT_EQ(options.lowFactor, 0.5);
    EXPECT_EQ(options.minimumRetractions, 8);
    EXPECT_EQ(options.coolingThreshold, Seconds{8.0});
    EXPECT_EQ(options.limit, 40u);
}

TEST(LayerAnomalies, IdentityAndKindNames)
{
    const LayerAnomaly anomaly{12, LayerAnomaly::Kind::retractionSpike, 0.5, 30, 6};
    // The id joins the layer index and the kind's name, so two kinds found on one layer have
    // different ids.
    EXPECT_EQ(anomaly.id(), "12-retractionSpike");
    for (LayerAnomaly::Kind kind : allLayerAnomalyKinds) {
        EXPECT_EQ(layerAnomalyKindFromString(toString(kind)), kind);
    }
    EXPECT_EQ(toString(LayerAnomaly::Kind::tooFastToCool), "tooFastToCool");
    // Names are matched by exact letter case, and a name that does not match gives no value.
    EXPECT_FALSE(layerAnomalyKindFromString("speeddrop"));
}

TEST(LayerAnomalies, FewerThanFiveLayersYieldNothing)
{
    auto plans = typical(4);
    // 300 s, 50 retractions and a feed rate of 100 would stand out in a longer job. With four
    // layers there is too little to compare against, so nothing is reported.
    plans[2] = {300.0, 50, 100.0f, false};
    EXPECT_TRUE(PrintAnalysis::anomalies(jobOf(plans)).empty());
}

TEST(LayerAnomalies, FirstLayerIsNeitherReportedNorCounted)
{
    // Layer 0 is extreme in every way; the medians of layers 1 … 4 stay typical.
    auto plans = typical(5);
    plans[0] = {500.0, 60, 100.0f, false};
    plans[3].retractions = 12; // 12 > 3 × median 2 and ≥ 8
    const auto found = PrintAnalysis::anomalies(jobOf(plans));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].layerIndex, 3);
    EXPECT_EQ(found[0].kind, LayerAnomaly::Kind::retractionSpike);
    EXPECT_EQ(found[0].measuredValue, 12.0);
    EXPECT_EQ(found[0].referenceValue, 2.0);
    EXPECT_DOUBLE_EQ(found[0].severity, 1.0); // (12 − 6) / 6, capped at 1
}

TEST(LayerAnomalies, MedianIsTheUpperMiddleValue)
{
    // Fastest extrusion of layers 1 … 4: 1000, 2000, 3000, 4000 → median 3000, not 2500.
    auto plans = typical(5);
    plans[1].extrusionFeedrate = 1000.0f;
    plans[2].extrusionFeedrate = 2000.0f;
    plans[3].extrusionFeedrate = 3000.0f;
    plans[4].extrusionFeedrate = 4000.0f;
    // The four sorted values have index 4 / 2 = 2 as their median. The limit is then 3000 × 0.5 =
    // 1500, so 1000 is reported and 2000 is not.
    const auto found = PrintAnalysis::anomalies(jobOf(plans));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, LayerAnomaly::Kind::speedDrop);
    EXPECT_EQ(found[0].layerIndex, 1);
    EXPECT_EQ(found[0].measuredValue, 1000.0);
    EXPECT_EQ(found[0].referenceValue, 3000.0);
    EXPECT_DOUBLE_EQ(found[0].severity, 2000.0 / 3000.0);
}

TEST(LayerAnomalies, Rules)
{
    struct Case {
        const char* name;
        std::vector<LayerPlan> plans;
        std::vector<LayerAnomaly> expected;
    };
    // Builds a typical job in which the layer at one index is replaced by the given plan.
    auto with = [](std::size_t count, std::size_t at, LayerPlan plan) {
        auto plans = typical(count);
        plans[at] = plan;
        return plans;
    };
    // With a median of 10 s, a long layer must exceed 3 × 10 = 30 s, and 31 s gives a severity of
    // 1/30. A layer is too fast to cool below a quarter of the median, here 2.5 s, so 1 s gives
    // 0.6. Severity is the distance from the limit divided by the limit, except for a speed drop,
    // which is measured against the median itself: 1200 against 3000 gives 0.6.
    const Case cases[] = {
        {"typical job", typical(8), {}},
        {"long layer of 31 s over a median of 10 s",
         with(8, 4, {31.0, 2, 3000.0f, false}),
         {{4, LayerAnomaly::Kind::longLayer, (31.0 - 30.0) / 30.0, 31.0, 10.0}}},
        {"29 s is never long",
         [] {
             // The median is 5 s, so 29 s is well above 3 × 5 = 15 s. It still goes unreported
             // because a long layer must also exceed 30 s.
             auto plans = std::vector<LayerPlan>(8, LayerPlan{5.0, 2, 3000.0f, false});
             plans[5].seconds = 29.0;
             return plans;
         }(),
         {}},
        {"too fast to cool",
         with(8, 2, {1.0, 2, 3000.0f, false}),
         {{2, LayerAnomaly::Kind::tooFastToCool, (2.5 - 1.0) / 2.5, 1.0, 10.0}}},
        {"a travel-only layer is never too fast to cool", with(8, 2, {1.0, 2, 3000.0f, true}), {}},
        {"a layer above a quarter of the median is not too fast",
         [] {
             // A quarter of the 20 s median is 5 s. The 5.1 s layer is under the cooling threshold
             // of 8 s but not under that quarter, and both must hold.
             auto plans = std::vector<LayerPlan>(8, LayerPlan{20.0, 2, 3000.0f, false});
             plans[6].seconds = 5.1; // above a quarter of the median
             return plans;
         }(),
         {}},
        {"seven retractions are too few for a spike",
         [] {
             // Seven is above 3 × the median of 1, but below the minimum of 8 retractions.
             auto plans = std::vector<LayerPlan>(8, LayerPlan{10.0, 1, 3000.0f, false});
             plans[3].retractions = 7;
             return plans;
         }(),
         {}},
        {"retraction spike",
         with(8, 6, {10.0, 10, 3000.0f, false}),
         {{6, LayerAnomaly::Kind::retractionSpike, (10.0 - 6.0) / 6.0, 10.0, 2.0}}},
        {"no spike over a median of zero retractions",
         [] {
             // 40 passes the minimum of 8, yet a median of zero offers nothing to compare with, so
             // the rule stays silent.
             auto plans = std::vector<LayerPlan>(8, LayerPlan{10.0, 0, 3000.0f, false});
             plans[3].retractions = 40;
             return plans;
         }(),
         {}},
        {"speed drop",
         with(8, 5, {10.0, 2, 1200.0f, false}),
         {{5, LayerAnomaly::Kind::speedDrop, (3000.0 - 1200.0) / 3000.0, 1200.0, 3000.0}}},
        {"one layer, four anomalies, most severe first",
         [] {
             auto plans = typical(8);
             plans[7] = {1.0, 30, 300.0f, false}; // the last layer's end is the job's estimate
             // The added ninth layer gives layer 7 its end through the start of the next one.
             // Layers 3 and 7 both reach the severity cap of 1, so the lower index comes first.
             plans.push_back({});
             plans[3] = {100.0, 2, 3000.0f, false};
             return plans;
         }(),
         {{3, LayerAnomaly::Kind::longLayer, 1.0, 100.0, 10.0},
          {7, LayerAnomaly::Kind::retractionSpike, 1.0, 30.0, 2.0},
          {7, LayerAnomaly::Kind::speedDrop, (3000.0 - 300.0) / 3000.0, 300.0, 3000.0},
          {7, LayerAnomaly::Kind::tooFastToCool, (2.5 - 1.0) / 2.5, 1.0, 10.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = PrintAnalysis::anomalies(jobOf(c.plans));
        ASSERT_EQ(found.size(), c.expected.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            SCOPED_TRACE(found[i].id());
            EXPECT_EQ(found[i].layerIndex, c.expected[i].layerIndex);
            EXPECT_EQ(found[i].kind, c.expected[i].kind);
            // Durations are differences of summed start times and severities are quotients, so
            // they are compared within a small tolerance.
            EXPECT_NEAR(found[i].severity, c.expected[i].severity, 1e-12);
            EXPECT_NEAR(found[i].measuredValue, c.expected[i].measuredValue, 1e-9);
            EXPECT_NEAR(found[i].referenceValue, c.expected[i].referenceValue, 1e-9);
        }
    }
}

TEST(LayerAnomalies, ZeroDurationsYieldNothing)
{
    // A median duration of zero switches off the whole analysis: the 40 retractions and the feed
    // rate of 100 would otherwise each be reported.
    auto plans = std::vector<LayerPlan>(8, LayerPlan{0.0, 2, 3000.0f, false});
    plans[4].retractions = 40;
    plans[5].extrusionFeedrate = 100.0f;
    EXPECT_TRUE(PrintAnalysis::anomalies(jobOf(plans)).empty());
}

TEST(LayerAnomalies, WithoutExtrusionFeedratesOnlyTheSpeedRuleIsOff)
{
    // The travel moves still carry 9000, but that must not stand in for the missing extrusion
    // speed. The retraction rule does not depend on speed and goes on working.
    auto plans = std::vector<LayerPlan>(8, LayerPlan{10.0, 2, 0.0f, false});
    plans[4].retractions = 40;
    const auto found = PrintAnalysis::anomalies(jobOf(plans));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, LayerAnomaly::Kind::retractionSpike);
}

TEST(LayerAnomalies, EqualSeveritiesGoByLayerAndLimitCuts)
{
    auto plans = typical(10);
    // Ten retractions give (10 − 6) / 6, about 0.67, on layers 7 and 3, while 40 on layer 5 is
    // capped at 1. The expected order is therefore 5, 3, 7.
    plans[7].retractions = 10;
    plans[3].retractions = 10;
    plans[5].retractions = 40;
    const PrintJob job = jobOf(plans);

    const auto all = PrintAnalysis::anomalies(job);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].layerIndex, 5);
    EXPECT_EQ(all[1].layerIndex, 3);
    EXPECT_EQ(all[2].layerIndex, 7);
    EXPECT_EQ(all[1].severity, all[2].severity);

    PrintAnalysis::Options options;
    options.limit = 2;
    // The limit is applied after sorting, so the most severe findings are the ones kept.
    EXPECT_EQ(PrintAnalysis::anomalies(job, options), std::vector<LayerAnomaly>(all.begin(), all.begin() + 2));
    // Zero means no findings, not an unlimited number.
    options.limit = 0;
    EXPECT_TRUE(PrintAnalysis::anomalies(job, options).empty());
}

TEST(LayerAnomalies, OptionsChangeTheThresholds)
{
    auto plans = typical(8);
    plans[4].seconds = 25.0;
    plans[2].retractions = 5;
    PrintAnalysis::Options options;
    options.highFactor = 2.0;
    options.minimumRetractions = 5;
    // The typical 10 s layers are now under the cooling threshold, but not under a quarter of
    // their median, 2.5 s, so none is reported.
    options.coolingThreshold = Seconds{30.0};
    const auto found = PrintAnalysis::anomalies(jobOf(plans), options);
    // 25 s is above 2 × 10 s but not above 30 s; 5 retractions are above 2 × 2.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, LayerAnomaly::Kind::retractionSpike);
    EXPECT_DOUBLE_EQ(found[0].severity, (5.0 - 4.0) / 4.0);
}
