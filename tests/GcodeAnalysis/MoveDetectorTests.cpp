#include "TestSupport.h"

#include "GcodeAnalysis/AnalysisEngine.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

ExaminedLayer printedLayer(std::vector<Segment> segments, int index = 3, double z = 0.8)
{
    ExaminedLayer examined;
    examined.index = index;
    examined.layer = makeLayer(index, z, std::move(segments));
    examined.structure = LayerFootprints(examined.layer, examined.grid).structure;
    return examined;
}

// Whether a case of a table found the one risk it expects, of its severity: false, and the case
// fails, when it found another count; false when it expects none (and found none, or it fails).
bool hasTheExpectedRisk(const std::vector<Risk>& risks, std::optional<Severity> expected)
{
    if (!expected) {
        EXPECT_TRUE(risks.empty());
        return false;
    }
    EXPECT_EQ(risks.size(), 1u);
    if (risks.size() != 1u) {
        return false;
    }
    EXPECT_EQ(risks[0].severity, *expected);
    return true;
}

} // namespace

TEST(LayerTimeDetector, ShortLayersAgainstTheProfile)
{
    struct Case {
        const char* name;
        int index;
        double seconds;
        std::optional<Severity> expected;
    };
    const Case cases[] = {
        {"2 s is critical", 3, 2.0, Severity::critical}, {"3 s is a warning", 3, 3.0, Severity::warning},
        {"5 s is enough", 3, 5.0, std::nullopt},         {"0 s is nothing", 3, 0.0, std::nullopt},
        {"layer 0 never", 0, 1.0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto examined = printedLayer({segment({1, 1}, {2, 1}, SegmentKind::travel, 0, 0.45f, 3),
                                      segment({2, 1}, {9, 4}, SegmentKind::infill, 1800, 0.45f, 0),
                                      segment({9, 4}, {5, 8}, SegmentKind::infill, 1800, 0.45f, 12)},
                                     c.index);
        examined.duration = Seconds{c.seconds};
        const auto risks = LayerTimeDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla()));
        if (!hasTheExpectedRisk(risks, c.expected)) {
            continue;
        }
        EXPECT_EQ(risks[0].measure, c.seconds);
        EXPECT_EQ(risks[0].threshold, 5.0);
        EXPECT_EQ(risks[0].sourceLine, 12);
        EXPECT_EQ(risks[0].bounds.min, glm::vec3(2, 1, 0.2f));
        EXPECT_EQ(risks[0].bounds.max, glm::vec3(9, 8, 0.2f));
        EXPECT_TRUE(risks[0].segments.empty());
    }
    auto travelOnly = printedLayer({segment({1, 1}, {2, 1}, SegmentKind::travel)});
    travelOnly.duration = Seconds{1.0};
    EXPECT_TRUE(LayerTimeDetector{}.examine(travelOnly.view(), contextFor(MaterialProfile::pla())).empty());
}

TEST(SpeedSpikeDetector, OuterWallsOnly)
{
    struct Case {
        const char* name;
        SegmentKind kind;
        float feedrate;
        std::optional<Severity> expected;
        double peak;
    };
    const Case cases[] = {
        {"F6000 outer wall", SegmentKind::perimeterOuter, 6000, Severity::warning, 100},
        {"F7500 outer wall", SegmentKind::perimeterOuter, 7500, Severity::critical, 125},
        {"F4800 outer wall", SegmentKind::perimeterOuter, 4800, std::nullopt, 0},
        {"inner wall", SegmentKind::perimeterInner, 20000, std::nullopt, 0},
        {"infill", SegmentKind::infill, 20000, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto examined = printedLayer({segment({1, 1}, {5, 1}, SegmentKind::perimeterOuter, 3000, 0.45f, 5),
                                            segment({5, 1}, {5, 6}, c.kind, c.feedrate, 0.45f, 0),
                                            segment({5, 6}, {1, 6}, c.kind, c.feedrate, 0.45f, 9)});
        const auto risks = SpeedSpikeDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla()));
        if (!hasTheExpectedRisk(risks, c.expected)) {
            continue;
        }
        EXPECT_EQ(risks[0].measure, c.peak);
        EXPECT_EQ(risks[0].threshold, 80.0);
        EXPECT_EQ(risks[0].segments, (std::vector<SegmentRef>{SegmentRef(3, 1), SegmentRef(3, 2)}));
        EXPECT_EQ(risks[0].sourceLine, 9);
        EXPECT_EQ(risks[0].bounds.min, glm::vec3(1, 1, 0.2f));
        EXPECT_EQ(risks[0].bounds.max, glm::vec3(5, 6, 0.2f));
    }
    EXPECT_FALSE(SpeedSpikeDetector{}.isEnabled(contextFor(MaterialProfile::pla(), 0.2, true)));
    EXPECT_TRUE(SpeedSpikeDetector{}.isEnabled(contextFor(MaterialProfile::pla())));
}

// Flow read from the move's own extrusion: a 4 mm move depositing the filament of a 0.2 × 0.45 mm
// line (0.36 mm³) carries 0.09 mm³ per mm, 18 mm³/s at 200 mm/s, whatever width it is said to
// have or layer it is on; against the file's declared maximum where it has one (1 % slack).
TEST(FlowDetector, VolumetricFlowOfExtrudingMoves)
{
    const double crossSection = std::numbers::pi * 1.75 * 1.75 / 4.0;
    const float line = float(0.36 / crossSection); // mm of filament for 0.36 mm³
    struct Case {
        const char* name;
        float feedrate;
        SegmentKind kind;
        float extrusion;
        float lineWidth;
        std::optional<double> declared;
        std::optional<Severity> expected;
        double flow;
        double threshold;
    };
    const Case cases[] = {
        {"F12000", 12000, SegmentKind::infill, line, 0.45f, std::nullopt, Severity::warning, 18.0, 15.0},
        {"F18000", 18000, SegmentKind::perimeterInner, line, 0.45f, std::nullopt, Severity::critical, 27.0, 15.0},
        {"F9000", 9000, SegmentKind::infill, line, 0.45f, std::nullopt, std::nullopt, 0, 0},
        {"skirt never", 30000, SegmentKind::skirt, line, 0.45f, std::nullopt, std::nullopt, 0, 0},
        {"prime tower never", 30000, SegmentKind::primeTower, line, 0.45f, std::nullopt, std::nullopt, 0, 0},
        {"half the filament, half the flow", 18000, SegmentKind::infill, line / 2.0f, 0.45f, std::nullopt, std::nullopt,
         0, 0},
        {"a wide line said is no more flow", 12000, SegmentKind::infill, line, 0.9f, std::nullopt, Severity::warning,
         18.0, 15.0},
        {"within the declared maximum", 12000, SegmentKind::infill, line, 0.45f, 21.0, std::nullopt, 0, 0},
        {"within the rounding of a declared maximum", 12000, SegmentKind::infill, line, 0.45f, 17.9, std::nullopt, 0,
         0},
        {"above the declared maximum", 18000, SegmentKind::infill, line, 0.45f, 21.0, Severity::warning, 27.0, 21.0},
        {"far above the declared maximum", 18000, SegmentKind::infill, line, 0.45f, 12.0, Severity::critical, 27.0,
         12.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto examined = printedLayer({segment({1, 1}, {5, 1}, c.kind, c.feedrate, c.lineWidth, 4, 0.2f, c.extrusion)});
        examined.previous = makeLayer(2, 0.6, {});
        auto context = contextFor(MaterialProfile::pla());
        context.declared.maxVolumetricSpeed = c.declared;
        const auto risks = FlowDetector{}.examine(examined.view(), context);
        if (!hasTheExpectedRisk(risks, c.expected)) {
            continue;
        }
        EXPECT_NEAR(risks[0].measure, c.flow, 1e-3);
        EXPECT_EQ(risks[0].threshold, c.threshold);
        EXPECT_EQ(risks[0].sourceLine, 4);
    }
    // Too short a move to read a flow from its extrusion, and one without a speed.
    EXPECT_EQ(FlowDetector::volumetricFlow(
                  segment({1, 1}, {1.01f, 1}, SegmentKind::infill, 12000, 0.45f, 0, 0.2f, 0.1f), crossSection),
              0.0);
    EXPECT_EQ(FlowDetector::volumetricFlow(segment({1, 1}, {5, 1}, SegmentKind::infill, 0, 0.45f, 0, 0.2f, line),
                                           crossSection),
              0.0);
    auto noLimit = printedLayer({segment({1, 1}, {5, 1}, SegmentKind::infill, 60000)});
    auto profile = MaterialProfile::pla();
    profile.maximumVolumetricFlow = 0;
    EXPECT_TRUE(FlowDetector{}.examine(noLimit.view(), contextFor(profile)).empty());
    auto retraction = printedLayer({segment({1, 1}, {5, 1}, SegmentKind::infill, 60000, 0.45f, 0, 0.2f, 0.0f)});
    EXPECT_TRUE(FlowDetector{}.examine(retraction.view(), contextFor(MaterialProfile::pla())).empty());
}

// Two strokes run too fast at opposite corners of a wide layer spoil what they lay, 2 × 4 mm of a
// 0.45 mm line, not the layer their box spans: the finding weighs that area.
TEST(FlowDetector, AFewFastStrokesWeighWhatTheyLay)
{
    const double crossSection = std::numbers::pi * 1.75 * 1.75 / 4.0;
    const float line = float(0.36 / crossSection);
    struct Case {
        const char* name;
        SegmentKind kind;
        float feedrate;
        float extrusion;
        bool bySpeed;
    };
    const Case cases[] = {
        {"flow", SegmentKind::infill, 12000, line, false},
        {"outer wall speed", SegmentKind::perimeterOuter, 30000, 0.01f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Segment> segments;
        for (int row = 0; row < 40; ++row) {
            const float y = 1.0f + float(row);
            segments.push_back(segment({1, y}, {61, y}, SegmentKind::infill, 1800, 0.45f, 10 + row, 0.2f, line));
        }
        segments.push_back(segment({1, 0.5f}, {5, 0.5f}, c.kind, c.feedrate, 0.45f, 4, 0.2f, c.extrusion));
        segments.push_back(segment({57, 41.5f}, {61, 41.5f}, c.kind, c.feedrate, 0.45f, 5, 0.2f, c.extrusion));
        auto examined = printedLayer(segments);
        examined.previous = makeLayer(2, 0.6, {});
        const auto context = contextFor(MaterialProfile::pla());
        const auto risks = c.bySpeed ? SpeedSpikeDetector{}.examine(examined.view(), context)
                                     : FlowDetector{}.examine(examined.view(), context);
        ASSERT_EQ(risks.size(), 1u);
        EXPECT_NEAR(risks[0].area, 2 * 4 * 0.45, 1e-4);
        const double floor = risks[0].severity == Severity::critical ? AnalysisReport::minimumCriticalWeight : 0.0;
        EXPECT_NEAR(AnalysisReport::extentWeight(risks[0]), std::max(floor, 3.6 / AnalysisReport::fullExtentArea),
                    1e-6);
    }
}

// In a typed file the untyped moves before its first typed extrusion are start code, a purge or
// intro line ("G1 X100.0 E12.5 F1000.0 ; intro line"): left out of the flow as the skirt is. The
// same untyped move after the first typed one is judged.
TEST(FlowDetector, StartCodeBeforeTheFirstTypedExtrusionIsLeftOut)
{
    const double crossSection = std::numbers::pi * 1.75 * 1.75 / 4.0;
    const float purge = float(12.5 * 90.0 / (1000.0 / 60.0 * crossSection)); // 12.5 mm³/s over 90 mm at F1000
    const Segment intro = segment({10, 5}, {100, 5}, SegmentKind::unknown, 1000, 0.45f, 12, 0.2f, purge);
    ASSERT_NEAR(FlowDetector::volumetricFlow(intro, crossSection), 12.5, 1e-3);
    const Segment wall = segment({20, 20}, {40, 20}, SegmentKind::perimeterOuter, 1200, 0.45f, 30, 0.2f, 0.6f);
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        bool flagged;
    };
    const Case cases[] = {
        {"before the first typed extrusion", {intro, wall}, false},
        {"after it", {wall, intro}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintJob job;
        job.layers.push_back(makeLayer(0, 0.2, c.segments));
        auto context = contextFor(MaterialProfile::pla());
        context.declared.maxVolumetricSpeed = 8.0;
        context.firstTypedExtrusion = AnalysisEngine::firstTypedExtrusion(job);
        auto examined = printedLayer(c.segments, 0, 0.2);
        EXPECT_EQ(FlowDetector{}.examine(examined.view(), context).size(), c.flagged ? 1u : 0u);
    }
}

TEST(SeamDetector, JumpsAndAlignedLongWalls)
{
    struct Case {
        const char* name;
        glm::vec2 start;
        float wallLength;
        std::optional<double> threshold;
        double distance;
    };
    const Case cases[] = {
        {"2.5 mm apart", {12.5f, 10}, 5, 2.0, 2.5},
        {"1 mm apart", {11, 10}, 5, std::nullopt, 0},
        {"0.2 mm apart on a long wall", {10.2f, 10}, 25, 0.5, 0.2},
        {"0.2 mm apart on a short wall", {10.2f, 10}, 5, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto examined = printedLayer(
            {segment({0, 0}, {1, 1}, SegmentKind::travel),
             segment(c.start, c.start + glm::vec2(0, c.wallLength), SegmentKind::perimeterOuter, 1800, 0.45f, 31)});
        examined.previous = makeLayer(2, 0.6, {segment({10, 10}, {10, 30}, SegmentKind::perimeterOuter)});
        const auto risks = SeamDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla()));
        if (!c.threshold) {
            EXPECT_TRUE(risks.empty());
            continue;
        }
        ASSERT_EQ(risks.size(), 1u);
        EXPECT_EQ(risks[0].severity, Severity::info);
        EXPECT_NEAR(risks[0].measure, c.distance, 1e-5);
        EXPECT_EQ(risks[0].threshold, *c.threshold);
        EXPECT_EQ(risks[0].segments, std::vector<SegmentRef>{SegmentRef(3, 1)});
        EXPECT_EQ(risks[0].sourceLine, 31);
        EXPECT_EQ(risks[0].bounds.min, risks[0].bounds.max);
        EXPECT_EQ(risks[0].bounds.min, glm::vec3(c.start, 0.8f));
    }
    auto first = printedLayer({segment({20, 10}, {20, 30}, SegmentKind::perimeterOuter)});
    EXPECT_TRUE(SeamDetector{}.examine(first.view(), contextFor(MaterialProfile::pla())).empty());
    EXPECT_FALSE(SeamDetector{}.isEnabled(contextFor(MaterialProfile::pla(), 0.2, true)));
}

// Outer walls against the speed the file declares: the K1 SE's 180 mm/s read with 1 % for the
// rounding of F; outer walls the slicer printed over nothing (overhangs, at its overhang or
// bridge speed) against the material's limit where that is the more lenient.
TEST(SpeedSpikeDetector, AgainstTheDeclaredOuterWallSpeed)
{
    struct Case {
        const char* name;
        float feedrate;
        double declared;
        bool overNothing;
        std::optional<Severity> expected;
        double threshold;
    };
    const Case cases[] = {
        {"at the declared speed", 10800, 180, false, std::nullopt, 0},
        {"within its rounding", 10900, 180, false, std::nullopt, 0},
        {"above it", 12000, 180, false, Severity::warning, 180},
        {"the K1 SE's 298 mm/s", 17880, 180, false, Severity::critical, 180},
        {"the K1 SE's 405 mm/s", 24300, 180, false, Severity::critical, 180},
        {"a fast printer's own speed", 12000, 200, false, std::nullopt, 0},
        {"an overhang at the bridge speed", 1800, 25, true, std::nullopt, 0},
        {"an overhang faster than the material allows", 6000, 25, true, Severity::warning, 80},
        {"an overhang faster than the file allows its walls", 24300, 180, true, Severity::critical, 180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto examined = printedLayer({segment({1, 15}, {30, 15}, SegmentKind::perimeterOuter, c.feedrate, 0.45f, 5)});
        examined.base = LayerBitmap(examined.grid);
        for (int y = 100; y < 200; ++y) {
            examined.base->fillRow(y, 0, c.overNothing ? 50 : 320);
        }
        auto context = contextFor(MaterialProfile::pla());
        context.declared.outerWallSpeed = c.declared;
        const auto risks = SpeedSpikeDetector{}.examine(examined.view(), context);
        if (!hasTheExpectedRisk(risks, c.expected)) {
            continue;
        }
        EXPECT_NEAR(risks[0].measure, c.feedrate / 60.0, 1e-3);
        EXPECT_EQ(risks[0].threshold, c.threshold);
    }
}

// The slicer's overhang walls against the bridge or overhang speed it declares, not its outer-wall
// speed: PrusaSlicer 2.3 prints them at its bridge speed of 60 mm/s beside outer walls at 30, on
// a base or over nothing. Without a declared overhang speed, the more lenient of the outer-wall
// and the material's limits holds.
TEST(SpeedSpikeDetector, OverhangWallsAgainstTheDeclaredOverhangSpeed)
{
    struct Case {
        const char* name;
        float feedrate;
        std::optional<double> overhangSpeed;
        bool overNothing;
        std::optional<Severity> expected;
        double threshold;
    };
    const Case cases[] = {
        {"at the bridge speed", 3600, 60.0, false, std::nullopt, 0},
        {"at the bridge speed over nothing", 3600, 60.0, true, std::nullopt, 0},
        {"above the overhang speed", 4800, 60.0, false, Severity::warning, 60},
        {"far above it", 6000, 30.0, true, Severity::critical, 30},
        {"none declared, within the material's", 3600, std::nullopt, false, std::nullopt, 0},
        {"none declared, above the material's", 6000, std::nullopt, false, Severity::warning, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Segment wall = segment({1, 15}, {30, 15}, SegmentKind::perimeterOuter, c.feedrate, 0.45f, 5);
        wall.isOverhangWall = true;
        auto examined = printedLayer({segment({1, 16}, {30, 16}, SegmentKind::perimeterOuter, 1800, 0.45f, 4), wall});
        examined.base = LayerBitmap(examined.grid);
        for (int y = 100; y < 200; ++y) {
            examined.base->fillRow(y, 0, c.overNothing ? 50 : 320);
        }
        auto context = contextFor(MaterialProfile::pla());
        context.declared.outerWallSpeed = 30.0;
        context.declared.overhangWallSpeed = c.overhangSpeed;
        const auto risks = SpeedSpikeDetector{}.examine(examined.view(), context);
        if (!hasTheExpectedRisk(risks, c.expected)) {
            continue;
        }
        EXPECT_NEAR(risks[0].measure, c.feedrate / 60.0, 1e-3);
        EXPECT_EQ(risks[0].threshold, c.threshold);
        EXPECT_EQ(risks[0].segments, std::vector<SegmentRef>{SegmentRef(3, 1)});
    }
}

// Layers against the minimum layer time the file declares: the slicer slows a layer to that
// minimum by its own estimate, which reads up to a quarter longer than ours; what stays short
// is found, critical below half of what the material needs (half the smaller minimum).
TEST(LayerTimeDetector, AgainstTheDeclaredMinimum)
{
    struct Case {
        const char* name;
        double declared;
        double seconds;
        std::optional<Severity> expected;
    };
    const Case cases[] = {
        {"a pudding's top at 1.81 s against 4 s", 4, 1.81, Severity::critical},
        {"slowed to the minimum by the slicer's estimate", 4, 3.5, std::nullopt},
        {"short of it", 4, 2.9, Severity::warning},
        {"PrusaSlicer's towers slowed to 15 s", 15, 12.3, std::nullopt},
        {"a vase at its minimum speed", 15, 7.49, Severity::warning},
        {"short by the material's need too", 15, 2.4, Severity::critical},
        {"a fast printer's own 1.5 s", 1.5, 1.4, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto examined = printedLayer({segment({2, 1}, {9, 4}, SegmentKind::infill, 1800, 0.45f, 12)});
        examined.duration = Seconds{c.seconds};
        auto context = contextFor(MaterialProfile::pla());
        context.declared.minLayerTime = c.declared;
        const auto risks = LayerTimeDetector{}.examine(examined.view(), context);
        if (!hasTheExpectedRisk(risks, c.expected)) {
            continue;
        }
        EXPECT_EQ(risks[0].threshold, c.declared);
    }
}

// Against a declared minimum layer time of 15 s and minimum print speed of 15 mm/s (PrusaSlicer's):
// a short layer whose extrusions all run at that speed was slowed as far as the slicer goes and
// says so; a warning, critical only below half the material's 5 s. Which layers are short is
// what the declared minimum and its slack say, at any speed.
TEST(LayerTimeDetector, LayersSlowedToTheMinimumPrintSpeedSaySo)
{
    struct Case {
        const char* name;
        float feedrate;
        double seconds;
        std::optional<Severity> expected;
        bool atMinimumSpeed;
    };
    const Case cases[] = {
        {"a vase at its minimum speed", 900, 7.49, Severity::warning, true},
        {"within the rounding of it", 905, 9.0, Severity::warning, true},
        {"a pudding's top at it", 900, 1.81, Severity::critical, true},
        {"faster and short", 1800, 9.0, Severity::warning, false},
        {"faster and far too short", 1800, 2.0, Severity::critical, false},
        {"a tower at its minimum speed, within the slack", 900, 12.3, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto examined = printedLayer({segment({2, 1}, {9, 4}, SegmentKind::travel, 10800, 0.45f, 11),
                                      segment({9, 4}, {2, 1}, SegmentKind::perimeterOuter, c.feedrate, 0.45f, 12),
                                      segment({2, 1}, {2, 9}, SegmentKind::infill, c.feedrate, 0.45f, 13)});
        examined.duration = Seconds{c.seconds};
        auto context = contextFor(MaterialProfile::pla());
        context.declared.minLayerTime = 15.0;
        context.declared.minPrintSpeed = 15.0;
        const auto risks = LayerTimeDetector{}.examine(examined.view(), context);
        if (!hasTheExpectedRisk(risks, c.expected)) {
            continue;
        }
        EXPECT_EQ(risks[0].threshold, 15.0);
        EXPECT_EQ(risks[0].circumstance,
                  c.atMinimumSpeed ? RiskCircumstance::slowedToMinimumSpeed : RiskCircumstance::none);
    }
}

// The last layer of a spiral is the end of its path, a part of a turn: no short layer.
TEST(LayerTimeDetector, TheSpiralsLastTurnIsNoShortLayer)
{
    auto examined = printedLayer({segment({2, 1}, {9, 4}, SegmentKind::perimeterOuter, 1800, 0.45f, 12)}, 99, 20.0);
    examined.duration = Seconds{1.0};
    auto context = contextFor(MaterialProfile::pla());
    EXPECT_EQ(context.layerCount, 100);
    EXPECT_EQ(LayerTimeDetector{}.examine(examined.view(), context).size(), 1u);
    context.isSpiralVase = true;
    EXPECT_TRUE(LayerTimeDetector{}.examine(examined.view(), context).empty());
    examined.index = 98;
    EXPECT_EQ(LayerTimeDetector{}.examine(examined.view(), context).size(), 1u);
}

// A short layer is short where the object prints: supports printed in it are no part of its box.
TEST(LayerTimeDetector, AShortLayerLiesWhereTheObjectPrintsNotItsSupports)
{
    auto examined = printedLayer({segment({2, 1}, {9, 4}, SegmentKind::infill, 1800, 0.45f, 12),
                                  segment({20, 1}, {30, 9}, SegmentKind::support, 1800, 0.45f, 13)},
                                 3);
    examined.duration = Seconds{2.0};
    const auto risks = LayerTimeDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla()));
    ASSERT_EQ(risks.size(), 1u);
    EXPECT_EQ(risks[0].severity, Severity::critical);
    EXPECT_EQ(risks[0].bounds.min, glm::vec3(2, 1, 0.2f));
    EXPECT_EQ(risks[0].bounds.max, glm::vec3(9, 4, 0.2f));
}
