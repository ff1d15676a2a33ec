/*
 * Checks how layers that stand out statistically from the rest of a print turn into risks. A
 * uniform job is built first, then one layer is made slow or long and the detector is run over the
 * whole job. The conversion of a single anomaly is tested by itself, and the detector's output is
 * then compared with that conversion applied to each anomaly PrintAnalysis finds. The last two
 * tests cover layers that stand out by design, through solid or bridge fill or a declared speed,
 * and must raise no risk.
 */
#include "TestSupport.h"

#include "GcodeAnalysis/StatisticalDetector.h"

#include <gtest/gtest.h>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

PrintJob layeredJob(int layerCount)
{
    PrintJob job;
    for (int i = 0; i < layerCount; ++i) {
        job.layers.push_back(makeLayer(i, 0.2 * (i + 1),
                                       {segment({0, 0}, {1, 1}, SegmentKind::travel, 9000, 0.45f, 5 + i),
                                        segment({1, 1}, {4, 2}, SegmentKind::infill, 1800, 0.45f, 0),
                                        segment({4, 2}, {3, 6}, SegmentKind::perimeterOuter, 1800, 0.45f, 90 + i)},
                                       10.0 * i));
    }
    job.estimatedDuration = Seconds{10.0 * layerCount};
    return job;
}

} // namespace

TEST(StatisticalDetector, RiskOfOneAnomaly)
{
    // Six layers make 5 the last valid index, so the case with layer 6 is the first one outside.
    const auto job = layeredJob(6);
    using Kind = LayerAnomaly::Kind;
    struct Case {
        const char* name;
        LayerAnomaly anomaly;
        std::optional<RiskKind> kind;
        Severity severity;
        double measure;
        double threshold;
    };
    // An anomaly lists its layer, kind, severity, value and reference. Severity 0.6 is still info
    // and 0.61 is a warning, so the limit itself belongs to info. Speeds arrive in mm/min and
    // leave in mm/s: 1200 / 60 = 20 and 3000 / 60 = 50. Where no risk is expected, the last three
    // columns are never read.
    const Case cases[] = {
        {"severity 0.6 is info",
         {3, Kind::retractionSpike, 0.6, 30, 6},
         RiskKind::retractionSpike,
         Severity::info,
         30,
         6},
        {"severity 0.61 is a warning",
         {3, Kind::longLayer, 0.61, 90, 20},
         RiskKind::longLayer,
         Severity::warning,
         90,
         20},
        {"speed drops in mm/s", {2, Kind::speedDrop, 1.0, 1200, 3000}, RiskKind::speedDrop, Severity::warning, 20, 50},
        {"too fast to cool never", {2, Kind::tooFastToCool, 1.0, 1, 10}, std::nullopt, Severity::info, 0, 0},
        {"layer outside the job", {6, Kind::longLayer, 1.0, 1, 10}, std::nullopt, Severity::info, 0, 0},
        {"negative layer", {-1, Kind::longLayer, 1.0, 1, 10}, std::nullopt, Severity::info, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto risk = StatisticalDetector::risk(c.anomaly, job);
        // Stops the test on a mismatch, because the lines below dereference both optionals.
        ASSERT_EQ(risk.has_value(), c.kind.has_value());
        if (!risk) {
            continue;
        }
        EXPECT_EQ(risk->kind, *c.kind);
        EXPECT_EQ(risk->severity, c.severity);
        EXPECT_DOUBLE_EQ(risk->measure, c.measure);
        EXPECT_DOUBLE_EQ(risk->threshold, c.threshold);
        EXPECT_EQ(risk->layerRange, (LayerRange{c.anomaly.layerIndex, c.anomaly.layerIndex}));
        EXPECT_TRUE(risk->segments.empty());
        EXPECT_EQ(risk->sourceLine, 90 + c.anomaly.layerIndex);
        // The box starts at (1, 1), not at the origin, so the travel move is left out. Its z is
        // 0.2 for layers 2 and 3 alike, although those are made at 0.6 and 0.8, so it does not
        // follow the layer's own height.
        EXPECT_EQ(risk->bounds.min, glm::vec3(1, 1, 0.2f));
        EXPECT_EQ(risk->bounds.max, glm::vec3(4, 6, 0.2f));
    }
}

TEST(StatisticalDetector, WholePrintRisksFollowTheAnomalies)
{
    // With every layer alike nothing stands out, so no risk may appear.
    EXPECT_TRUE(StatisticalDetector{}.examine(layeredJob(4), contextFor(MaterialProfile::pla())).empty());

    // One layer that takes ten times as long as the others.
    auto job = layeredJob(12);
    // Layer 6 starts at 60 s and layer 7 at 370 s, so layer 6 lasts 310 s beside 10 s for the
    // others. The end of the job moves by the same 300 s, from 120 to 420, to keep the last layer
    // at 10 s.
    for (int i = 0; i < 12; ++i) {
        job.layers[std::size_t(i)].startTime = Seconds{i <= 6 ? 10.0 * i : 10.0 * i + 300.0};
    }
    job.estimatedDuration = Seconds{420.0};
    const StatisticalDetector detector;
    // Uses the detector's own options, since other limits could find other anomalies and the two
    // lists would no longer match.
    const auto anomalies = PrintAnalysis::anomalies(job, detector.options);
    const auto risks = detector.examine(job, contextFor(MaterialProfile::pla()));
    std::vector<Risk> expected;
    for (const auto& anomaly : anomalies) {
        if (auto risk = StatisticalDetector::risk(anomaly, job)) {
            // Every conversion makes a new random id, so ids are removed on both sides before
            // comparing.
            expected.push_back(withoutId(*risk));
        }
    }
    // Without this, two empty lists would match and the comparison would prove nothing.
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(risks.size(), expected.size());
    for (std::size_t i = 0; i < risks.size(); ++i) {
        EXPECT_EQ(withoutId(risks[i]), expected[i]);
    }
    EXPECT_TRUE(std::any_of(risks.begin(), risks.end(),
                            [](const Risk& r) { return r.kind == RiskKind::longLayer && r.layerRange.lower == 6; }));
}

// A layer ten times as long as the others whose fill the slicer typed solid (a top, a bottom, the
// solid layers under a top) or bridge (a deck laid over the infill) is long by design: no
// longLayer. Sparse fill beside a little solid fill keeps it one.
TEST(StatisticalDetector, SolidLayersAreLongByDesign)
{
    struct Case {
        const char* name;
        bool solid;
        float solidShare;
        bool longLayer;
        SegmentKind solidKind = SegmentKind::infill;
    };
    // The share is the part of 10 mm of fill that is solid or bridge. At 0.25 the layer still
    // counts as long and at 0.75 it does not, so the deciding limit lies between them. The bridge
    // cases leave the solid flag off, so the segment kind alone has to exempt the layer.
    const Case cases[] = {
        {"sparse fill", false, 0.0f, true},
        {"solid fill", true, 1.0f, false},
        {"a little solid beside sparse fill", true, 0.25f, true},
        {"a bridge over the fill", false, 0.75f, false, SegmentKind::bridge},
        {"a short bridge beside sparse fill", false, 0.25f, true, SegmentKind::bridge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto job = layeredJob(12);
        for (int i = 0; i < 12; ++i) {
            job.layers[std::size_t(i)].startTime = Seconds{i <= 6 ? 10.0 * i : 10.0 * i + 300.0};
        }
        job.estimatedDuration = Seconds{420.0};
        // The two lines always add up to 10 mm: a share of 0.25 gives 7.5 mm sparse and 2.5 mm
        // solid. At a share of 0 or 1 one of them has no length.
        Segment sparse = segment({1, 1}, {1, 1 + 10 * (1 - c.solidShare)}, SegmentKind::infill, 1800, 0.45f, 0);
        Segment solid = segment({2, 1}, {2, 1 + 10 * c.solidShare}, c.solidKind, 1800, 0.45f, 0);
        solid.isSolidFill = c.solid;
        // This replaces the whole layer, including the start time set in the loop, so 60.0 is
        // passed again. Height 1.4 is 0.2 * 7, in line with its neighbours.
        job.layers[6] = makeLayer(6, 1.4, {sparse, solid}, 60.0);
        // Checks the classification by itself first, so a wrong share is reported here and not as
        // an unexplained longLayer result.
        ASSERT_EQ(StatisticalDetector::isSolidLayer(job.layers[6]), !c.longLayer);
        const auto risks = StatisticalDetector{}.examine(job, contextFor(MaterialProfile::pla()));
        EXPECT_EQ(std::any_of(risks.begin(), risks.end(),
                              [](const Risk& r) { return r.kind == RiskKind::longLayer && r.layerRange.lower == 6; }),
                  c.longLayer);
    }
}

// A layer whose fastest line runs at a speed the file declares for a kind of line (small walls at
// 10 mm/s, under half the others' 30) was printed as the slicer was told: no speed drop. At a
// speed the file names for nothing, or with no speeds declared, it stays one.
TEST(StatisticalDetector, ALayerAtADeclaredSpeedIsNoSpeedDrop)
{
    struct Case {
        const char* name;
        std::vector<double> declared;
        bool drop;
    };
    // 10 matches the changed layer's speed exactly, whereas 25 and 40 match no speed used in the
    // job.
    const Case cases[] = {
        {"nothing declared", {}, true},
        {"declared for small walls", {10.0, 40.0}, false},
        {"declared for other lines", {25.0, 40.0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto job = layeredJob(12);
        // Both lines run at 600 mm/min, which is 10 mm/s. A single line at the usual 1800 would
        // make the layer's fastest speed 30 and hide the drop.
        job.layers[6] = makeLayer(6, 1.4,
                                  {segment({1, 1}, {4, 2}, SegmentKind::perimeterInner, 600, 0.45f, 0),
                                   segment({4, 2}, {3, 6}, SegmentKind::perimeterOuter, 600, 0.45f, 96)});
        // Layers of a minute: none is short enough to have been slowed for cooling.
        for (int i = 0; i < 12; ++i) {
            // Runs after layer 6 has been replaced, so that the new layer gets its start time too.
            job.layers[std::size_t(i)].startTime = Seconds{60.0 * i};
        }
        job.estimatedDuration = Seconds{720.0};
        auto context = contextFor(MaterialProfile::pla());
        context.declared.featureSpeeds = c.declared;
        const auto risks = StatisticalDetector{}.examine(job, context);
        EXPECT_EQ(std::any_of(risks.begin(), risks.end(),
                              [](const Risk& r) { return r.kind == RiskKind::speedDrop && r.layerRange.lower == 6; }),
                  c.drop);
    }
}
