#include "TestSupport.h"

#include "GcodeAnalysis/AnalysisReport.h"
#include "GcodeAnalysis/StatisticalDetector.h"
#include "GcodeCore/SpiralTurns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

// A helix of radius 10 mm round (50, 50) rising `rise` mm per turn for `turns` turns, 0.45 mm
// lines, cut into layers `cut` mm apart by the height each move starts at: the way a spiral
// vase reads when its layers do not follow its turns.
PrintJob helix(double rise, double cut, int turns, double nominalHeight)
{
    constexpr int stepsPerTurn = 72;
    std::vector<std::vector<Segment>> cuts;
    const double radius = 10.0;
    for (int k = 0; k < turns * stepsPerTurn; ++k) {
        const double a0 = 2.0 * std::numbers::pi * double(k) / stepsPerTurn;
        const double a1 = 2.0 * std::numbers::pi * double(k + 1) / stepsPerTurn;
        const double z0 = 0.2 + rise * double(k) / stepsPerTurn;
        const double z1 = 0.2 + rise * double(k + 1) / stepsPerTurn;
        Segment s = segment({float(50 + radius * std::cos(a0)), float(50 + radius * std::sin(a0))},
                            {float(50 + radius * std::cos(a1)), float(50 + radius * std::sin(a1))},
                            SegmentKind::perimeterOuter, 1800, 0.45f, k + 1, float(z0), 0.03f);
        s.to.z = float(z1);
        const auto layer = std::size_t((z0 - 0.2) / cut);
        if (cuts.size() <= layer) {
            cuts.resize(layer + 1);
        }
        cuts[layer].push_back(s);
    }
    PrintJob job;
    job.layerHeight = nominalHeight;
    job.isSpiralVase = true;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        job.layers.push_back(makeLayer(int(i), 0.2 + cut * double(i + 1), cuts[i], 30.0 * double(i)));
    }
    job.estimatedDuration = Seconds{30.0 * double(cuts.size())};
    job.bounds.expand({35, 35, 0});
    job.bounds.expand({65, 65, float(0.2 + rise * turns)});
    return job;
}

std::vector<Risk> ofKind(const std::vector<Risk>& risks, RiskKind kind)
{
    std::vector<Risk> found;
    std::copy_if(risks.begin(), risks.end(), std::back_inserter(found), [&](const Risk& r) { return r.kind == kind; });
    return found;
}

} // namespace

// A spiral rising 0.36 mm a turn cut into layers 0.2032 mm apart, with a nominal 0.2 mm layer
// height: each point stands on the turn below it, two cuts down, not on the half turn the cut
// before it holds. No overhang; the rise of a turn is read from the path; flat layers have none.
TEST(SpiralPrint, EachPointIsComparedWithTheTurnBelow)
{
    const PrintJob job = helix(0.36, 0.2032, 12, 0.2);
    const auto rise = SpiralTurns::rise(job.layers);
    ASSERT_TRUE(rise.has_value());
    EXPECT_NEAR(*rise, 0.36, 1e-3);
    const AnalysisContext context = AnalysisEngine::contextFor(job, MaterialProfile::pla());
    EXPECT_NEAR(context.supportReach, 0.56, 1e-3);
    const auto risks = examineLayers(job, AnalysisEngine::gridFor(job), context, 0, int(job.layers.size()));
    EXPECT_TRUE(ofKind(risks, RiskKind::overhang).empty());

    // Judged against the layer just below (the reach of flat layers), half of every turn hangs.
    AnalysisContext flat = context;
    flat.supportReach = 0.0;
    EXPECT_FALSE(
        ofKind(examineLayers(job, AnalysisEngine::gridFor(job), flat, 0, int(job.layers.size())), RiskKind::overhang)
            .empty());

    // A print of flat layers, and one that makes less than two turns, rise by no turn.
    EXPECT_FALSE(SpiralTurns::rise(leaningTower(30).layers).has_value());
    EXPECT_FALSE(SpiralTurns::rise(helix(0.36, 0.2032, 1, 0.2).layers).has_value());
}

// Gap fill beside a hole and the skin between debossed letters lie closer than a line width
// to the rest of the first layer: one part with it. A piece a millimetre away is a part of its own.
TEST(FirstLayerDetector, GapsUpToALineWidthAreClosed)
{
    struct Case {
        const char* name;
        float gap; // mm between the large part's edge and the small one's
        bool reported;
    };
    const Case cases[] = {
        {"touching", 0.0f, false},
        {"a third of a line apart", 0.15f, false},
        {"a line apart", 0.45f, false},
        {"a millimetre apart", 1.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExaminedLayer examined;
        examined.index = 0;
        std::vector<Segment> segments;
        for (float y = 5.0f; y <= 25.0f; y += 0.45f) {
            segments.push_back(segment({5, y}, {25, y}, SegmentKind::infill));
        }
        // A 2 mm long strip of gap fill, its near edge `gap` beyond the block's edge at 25.225.
        const float x = 25.225f + c.gap + 0.225f;
        segments.push_back(segment({x, 10}, {x, 12}, SegmentKind::infill));
        examined.layer = makeLayer(0, 0.2, segments);
        examined.structure = LayerFootprints(examined.layer, examined.grid).structure;
        const auto risks = FirstLayerDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla()));
        EXPECT_EQ(!risks.empty(), c.reported);
    }
}

// The statistics leave out the first two layers (slow by the first-layer speed) and those with a
// brim; a layer the slicer slowed to keep its minimum layer time is no speed drop.
TEST(StatisticalDetector, LeavesOutTheFirstLayersAndTheSlowdownForCooling)
{
    auto job = leaningTower(20);
    // Layer 1 long and slow (first-layer speed), layer 2 with a brim round it and long.
    auto retime = [&](std::vector<double> seconds) {
        double clock = 0.0;
        for (std::size_t i = 0; i < job.layers.size(); ++i) {
            job.layers[i].startTime = Seconds{clock};
            clock += seconds[i];
        }
        job.estimatedDuration = Seconds{clock};
    };
    std::vector<double> seconds(20, 12.0);
    seconds[1] = 80.0;
    seconds[2] = 70.0;
    auto slowDown = [&](int index, float feedrate) {
        std::vector<Segment> segments(job.layers[std::size_t(index)].segments.begin(),
                                      job.layers[std::size_t(index)].segments.end());
        for (auto& s : segments) {
            if (s.kind != SegmentKind::travel) {
                s.feedrate = feedrate;
            }
        }
        job.layers[std::size_t(index)].segments = SegmentList(std::move(segments));
    };
    slowDown(1, 600.0f);
    {
        std::vector<Segment> segments(job.layers[2].segments.begin(), job.layers[2].segments.end());
        segments.push_back(segment({5, 5}, {35, 5}, SegmentKind::skirt, 1200, 0.45f, 9, 0.6f));
        job.layers[2].segments = SegmentList(std::move(segments));
    }
    // Layers 10 and 15 slowed to a quarter of the speed: 10 to the declared 15 s, 15 still fast.
    slowDown(10, 900.0f);
    slowDown(15, 900.0f);
    seconds[10] = 15.0;
    seconds[15] = 40.0;
    retime(seconds);

    auto context = contextFor(MaterialProfile::pla());
    context.declared.minLayerTime = 15.0;
    const auto risks = StatisticalDetector{}.examine(job, context);
    for (const auto& risk : risks) {
        SCOPED_TRACE(std::string(toString(risk.kind)) + " on layer " + std::to_string(risk.layerRange.lower));
        EXPECT_GT(risk.layerRange.lower, 2);
        EXPECT_NE(risk.layerRange.lower, 10);
    }
    EXPECT_EQ(ofKind(risks, RiskKind::speedDrop).size(), 1u);
    EXPECT_EQ(ofKind(risks, RiskKind::speedDrop).at(0).layerRange.lower, 15);

    // Without the declared minimum the profile's 5 s is the slowdown: layer 10 is a speed drop.
    const auto againstProfile = StatisticalDetector{}.examine(job, contextFor(MaterialProfile::pla()));
    EXPECT_EQ(ofKind(againstProfile, RiskKind::speedDrop).size(), 2u);
}

// A finding weighs in the score by its extent: a critical patch of 1.2 × 0.9 mm on one layer a
// fifth of a failed print's, one over 100 mm² or over 10 layers in whole, one located nowhere in
// whole; a 0.4 × 20 mm strip where a part meets its support by its area, not its length; a
// warning by its extent alone, one layer's tenth for a sliver, so that twelve slivers along a
// supported edge cost less than the one critical the support saved.
TEST(AnalysisReport, RisksWeighByTheirExtent)
{
    auto at = [](Severity severity, float width, float depth, int layers) {
        Risk r;
        r.kind = RiskKind::overhang;
        r.severity = severity;
        r.layerRange = {10, 10 + layers - 1};
        r.bounds.expand({20, 20, 2});
        r.bounds.expand({20 + width, 20 + depth, 2});
        return r;
    };
    struct Case {
        const char* name;
        Risk risk;
        double weight;
        int score;
    };
    Risk nowhere = at(Severity::critical, 0, 0, 1);
    nowhere.bounds = BoundingBox::empty();
    const Case cases[] = {
        {"a small patch", at(Severity::critical, 1.2f, 0.9f, 1), 0.2, 95},
        {"5 mm on one layer", at(Severity::critical, 5.0f, 1.0f, 1), 0.2, 95},
        {"a 0.4 x 20 mm strip", at(Severity::critical, 0.4f, 20.0f, 1), 0.2, 95},
        {"7 x 5 mm on one layer", at(Severity::critical, 7.0f, 5.0f, 1), 0.35, 91},
        {"1 mm over five layers", at(Severity::critical, 1.0f, 1.0f, 5), 0.5, 88},
        {"a 25 mm arm", at(Severity::critical, 25.0f, 20.0f, 1), 1.0, 75},
        {"located nowhere", nowhere, 1.0, 75},
        {"a small warning", at(Severity::warning, 1.0f, 1.0f, 1), 0.1, 100},
        {"a 0.5 x 10 mm sliver over two layers", at(Severity::warning, 0.5f, 10.0f, 2), 0.2, 99},
        {"a warning over 7 x 5 mm", at(Severity::warning, 7.0f, 5.0f, 1), 0.35, 98},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(AnalysisReport::extentWeight(c.risk), c.weight, 1e-6);
        EXPECT_EQ(AnalysisReport::scoreFor({c.risk}), c.score);
    }
}

// A finding that knows its area weighs by it, summed over its layers, and not by its box: a
// one-layer ring a line wide round a 25 × 25 mm hull weighs its 40 mm², not the hull's box; a
// critical keeps its floor; an area over fullExtentArea weighs in whole.
TEST(AnalysisReport, RisksOfKnownAreaWeighByWhatTheyConcern)
{
    auto at = [](Severity severity, double area, int layers) {
        Risk r;
        r.kind = RiskKind::overhang;
        r.severity = severity;
        r.layerRange = {10, 10 + layers - 1};
        r.bounds.expand({20, 20, 2});
        r.bounds.expand({45, 45, 2});
        r.area = area;
        return r;
    };
    struct Case {
        const char* name;
        Risk risk;
        double weight;
        int score;
    };
    const Case cases[] = {
        {"a ring of 40 mm² round a 25 mm box", at(Severity::warning, 40.0, 1), 0.4, 98},
        {"2 mm² over seven layers", at(Severity::warning, 2.0, 7), 0.02, 100},
        {"a small critical keeps its floor", at(Severity::critical, 2.0, 1), 0.2, 95},
        {"150 mm² weighs in whole", at(Severity::critical, 150.0, 3), 1.0, 75},
        {"no area: the box", at(Severity::warning, 0.0, 1), 1.0, 95},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(AnalysisReport::extentWeight(c.risk), c.weight, 1e-6);
        EXPECT_EQ(AnalysisReport::scoreFor({c.risk}), c.score);
    }
}

// One place seen as two findings weighs what the one would: the weight of known areas adds up.
TEST(AnalysisReport, APlaceSplitInTwoWeighsWhatItWouldAsOne)
{
    Risk half;
    half.kind = RiskKind::overhang;
    half.severity = Severity::warning;
    half.layerRange = {117, 123};
    half.bounds.expand({10, 10, 23});
    half.bounds.expand({32, 28, 24});
    half.area = 21.0;
    Risk whole = half;
    whole.area = 42.0;
    EXPECT_EQ(AnalysisReport::scoreFor({half, half}), AnalysisReport::scoreFor({whole}));
}

// Twelve one-layer 0.5 × 10 mm slivers of warning, as a supported ramp's edges leave, cost one
// layer's tenth of a warning each (not a fifth), far less than the unsupported ramp's critical.
TEST(AnalysisReport, SliversOfWarningCostLessThanTheCriticalTheySaved)
{
    std::vector<Risk> slivers;
    for (int layer = 3; layer < 60; layer += 5) {
        Risk sliver;
        sliver.kind = RiskKind::overhang;
        sliver.severity = Severity::warning;
        sliver.layerRange = {layer, layer};
        sliver.bounds.expand({20, 20, 2});
        sliver.bounds.expand({20.5f, 30, 2});
        slivers.push_back(sliver);
    }
    Risk cantilever;
    cantilever.kind = RiskKind::overhang;
    cantilever.severity = Severity::critical;
    cantilever.layerRange = {2, 59};
    cantilever.bounds.expand({20, 20, 2});
    cantilever.bounds.expand({50, 30, 2});
    ASSERT_EQ(slivers.size(), 12u);
    EXPECT_EQ(AnalysisReport::scoreFor(slivers), 100 - 6);
    EXPECT_GT(AnalysisReport::scoreFor(slivers), AnalysisReport::scoreFor({cantilever}) + 10);
}
