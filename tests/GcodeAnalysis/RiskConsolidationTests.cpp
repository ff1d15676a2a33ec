/*
 * Checks how consolidateRisks turns a list of single findings into runs: which findings are
 * joined, what the joined risk takes from its members and in what order the results come. Findings
 * of one kind are chained by layer and by place, each compared with the member added last. The
 * merged risk takes its identity from the worst member, while its range, box, segments and area
 * are gathered from all of them. The cases build their risks with one helper and replace its box
 * where the place matters, so that a single cause decides each result.
 */
#include "GcodeAnalysis/RiskConsolidation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace stratavue;

namespace {

// Builds a risk whose box spans x from lower to upper + 1, so the boxes of neighbouring layers
// touch: layer 3 covers x 3 to 4 and layer 4 covers 4 to 5. Tests that chain such risks need no
// box of their own. The id is random, so it tells otherwise equal risks apart.
Risk risk(RiskKind kind, int lower, int upper, Severity severity = Severity::warning, double measure = 1.0,
          std::int32_t sourceLine = 0)
{
    Risk r;
    r.id = Uuid::random();
    r.kind = kind;
    r.severity = severity;
    r.layerRange = {lower, upper};
    r.bounds.expand({float(lower), 0.0f, 0.2f * float(lower)});
    r.bounds.expand({float(upper) + 1.0f, 1.0f, 0.2f * float(upper)});
    r.segments = {SegmentRef(lower, 0)};
    r.sourceLine = sourceLine;
    r.measure = measure;
    r.threshold = 0.5;
    return r;
}

std::vector<LayerRange> ranges(const std::vector<Risk>& risks)
{
    std::vector<LayerRange> result;
    for (const auto& r : risks) {
        result.push_back(r.layerRange);
    }
    return result;
}

} // namespace

TEST(RiskConsolidation, EmptyAndSingleListsComeBackUnchanged)
{
    EXPECT_TRUE(consolidateRisks({}).empty());
    const Risk single = risk(RiskKind::seam, 4, 4);
    const auto result = consolidateRisks({single});
    ASSERT_EQ(result.size(), 1u);
    // Compares the whole risk, id included: a lone finding must not be rebuilt under a new
    // identity.
    EXPECT_EQ(result[0], single);
}

TEST(RiskConsolidation, RunsChainOverlappingAndAdjacentLayersAgainstTheLastMember)
{
    struct Case {
        std::string name;
        std::vector<LayerRange> input;
        std::vector<LayerRange> expected;
    };
    // In the second case 12-13 joins the run begun by 10-50 and becomes its last member. Layer 40
    // is then measured from 13, not from 50, and starts a run of its own although it lies inside
    // 10-50. In the overlap case 9 follows directly on 8, while 13 is too far from 9.
    const std::vector<Case> cases{
        {"3, 4 and 8", {{3, 3}, {4, 4}, {8, 8}}, {{3, 4}, {8, 8}}},
        {"compared with the member added last", {{10, 50}, {12, 13}, {40, 41}}, {{10, 50}, {40, 41}}},
        {"input order does not matter", {{8, 8}, {4, 4}, {3, 3}}, {{3, 4}, {8, 8}}},
        {"overlap", {{1, 5}, {3, 8}, {9, 9}, {13, 14}}, {{1, 9}, {13, 14}}},
        {"chunk border 31 | 32", {{32, 32}, {31, 31}}, {{31, 32}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Risk> input;
        for (const auto& range : c.input) {
            // All in one place, layers more than maximumFeatureGap apart: only touching layers chain them.
            Risk r = risk(RiskKind::overhang, range.lower, range.upper);
            // The helper's box has to be cleared first, because expand only enlarges it and the
            // old x range would remain.
            r.bounds = BoundingBox::empty();
            r.bounds.expand({10.0f, 0.0f, 0.0f});
            r.bounds.expand({11.0f, 1.0f, 0.0f});
            input.push_back(r);
        }
        EXPECT_EQ(ranges(consolidateRisks(input)), c.expected);
    }
}

// One feature found on every other layer, or missing for a layer or two, is one finding; a
// longer gap, another place or a finding located nowhere keeps its own.
TEST(RiskConsolidation, OneFeatureAcrossSmallLayerGapsIsOneRisk)
{
    // A box 2 mm wide by default, from x to x + 2, on a single layer; x alone decides the place.
    auto at = [](int lower, float x, float width = 2.0f) {
        Risk r = risk(RiskKind::overhang, lower, lower);
        r.bounds = BoundingBox::empty();
        r.bounds.expand({x, 5.0f, 0.0f});
        r.bounds.expand({x + width, 7.0f, 0.0f});
        return r;
    };
    struct Case {
        std::string name;
        std::vector<Risk> input;
        std::vector<LayerRange> expected;
    };
    // Two layers after layer 10, near enough to be joined if it had a box there; the missing place
    // is what keeps it apart.
    Risk nowhere = risk(RiskKind::overhang, 12, 12);
    nowhere.bounds = BoundingBox::empty();
    // Layers 10 and 13 leave two layers out and are joined; 10 and 14 leave out three and are not.
    // Boxes at 20 and 22.8 have 0.8 mm between them, as the first ends at 22, and count as one
    // place; at 20 and 40 the space is 18 mm.
    const std::vector<Case> cases{
        {"alternating layers", {at(10, 20), at(12, 20), at(14, 20.5f), at(16, 20)}, {{10, 16}}},
        {"a gap of two layers", {at(10, 20), at(13, 20)}, {{10, 13}}},
        {"a gap of three layers", {at(10, 20), at(14, 20)}, {{10, 10}, {14, 14}}},
        {"boxes within a millimetre", {at(10, 20), at(12, 22.8f)}, {{10, 12}}},
        {"another place", {at(10, 20), at(12, 40)}, {{10, 10}, {12, 12}}},
        {"located nowhere", {at(10, 20), nowhere}, {{10, 10}, {12, 12}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ranges(consolidateRisks(c.input)), c.expected);
    }
}

// Findings in other places of the plate stay apart however their layers meet: one critical layer of
// one part among warnings on every layer of another keeps its own layer and box, and the warnings
// keep their severity.
TEST(RiskConsolidation, FindingsInOtherPlacesStayApart)
{
    auto at = [](int layer, float x, Severity severity) {
        Risk r = risk(RiskKind::overhang, layer, layer, severity);
        r.bounds = BoundingBox::empty();
        r.bounds.expand({x, 5.0f, 0.0f});
        r.bounds.expand({x + 2.0f, 7.0f, 0.0f});
        return r;
    };
    std::vector<Risk> input;
    // 248 warnings at x 10 to 12 on consecutive layers, which should make one run past the layers
    // where the other two findings lie.
    for (int layer = 2; layer <= 249; ++layer) {
        input.push_back(at(layer, 10.0f, Severity::warning));
    }
    input.push_back(at(120, 40.0f, Severity::critical));
    // Directly above the critical's layer but 28 mm away from its box, so touching layers alone
    // must not join them.
    input.push_back(at(121, 70.0f, Severity::warning));
    const auto merged = consolidateRisks(input);
    // Results of one kind are ordered by their lowest layer, so the indices below follow 2, 120
    // and 121, not the severity.
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].layerRange, (LayerRange{2, 249}));
    EXPECT_EQ(merged[0].severity, Severity::warning);
    // The width is still that of one member; had the run taken in the critical at x 40, it would
    // be 32.
    EXPECT_EQ(merged[0].bounds.max.x - merged[0].bounds.min.x, 2.0f);
    EXPECT_EQ(merged[1].layerRange, (LayerRange{120, 120}));
    EXPECT_EQ(merged[1].severity, Severity::critical);
    EXPECT_EQ(merged[2].layerRange, (LayerRange{121, 121}));
}

TEST(RiskConsolidation, TheWorstMemberGivesIdentitySeverityAndValues)
{
    const Risk a = risk(RiskKind::overhang, 1, 1, Severity::warning, 2.0);
    const Risk b = risk(RiskKind::overhang, 2, 2, Severity::warning, 3.5);
    // The smallest measure of the three but the highest severity, so it shows that severity is
    // compared before measure.
    const Risk c = risk(RiskKind::overhang, 3, 3, Severity::critical, 1.0);
    const auto merged = consolidateRisks({a, b, c});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].id, c.id);
    EXPECT_EQ(merged[0].severity, Severity::critical);
    EXPECT_EQ(merged[0].measure, 1.0);
    EXPECT_EQ(merged[0].layerRange, (LayerRange{1, 3}));
    EXPECT_EQ(merged[0].segments, (std::vector<SegmentRef>{SegmentRef(1, 0), SegmentRef(2, 0), SegmentRef(3, 0)}));
    // The union of the members' boxes: x from 1 on layer 1 to 3 + 1 on layer 3, z from 0.2 to 0.2
    // times 3.
    EXPECT_EQ(merged[0].bounds.min, glm::vec3(1.0f, 0.0f, 0.2f));
    EXPECT_EQ(merged[0].bounds.max, glm::vec3(4.0f, 1.0f, 0.6f));

    // Equal severity: the greater measure; equal in everything: the first in input order.
    const Risk d = risk(RiskKind::seam, 5, 5, Severity::warning, 2.0, 10);
    // Same values as d, so only the random id can show which of the two was kept.
    const Risk e = risk(RiskKind::seam, 5, 5, Severity::warning, 2.0, 10);
    const auto tie = consolidateRisks({d, e});
    ASSERT_EQ(tie.size(), 1u);
    EXPECT_EQ(tie[0].id, d.id);
    // Here a is on the lower layer and b has the greater measure, 3.5 against 2.0; b's id shows
    // that the measure decides and not the layer.
    const auto greater = consolidateRisks({b, a});
    ASSERT_EQ(greater.size(), 1u);
    EXPECT_EQ(greater[0].id, b.id);
}

TEST(RiskConsolidation, SourceLineIsTheSmallestPositiveOne)
{
    struct Case {
        std::string name;
        std::vector<std::int32_t> lines;
        std::int32_t expected;
    };
    // Zero and negative lines stand for no known line and are passed over: a plain minimum would
    // give 0 in the first case and -1 in the second. With no positive line among the members the
    // result is 0.
    const std::vector<Case> cases{
        {"0, 120, 87", {0, 120, 87}, 87},
        {"0 and -1", {0, -1}, 0},
        {"all positive", {15, 9, 30}, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Risk> input;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            // The index serves as the layer, which puts the members on consecutive layers with
            // touching boxes and so into one run.
            input.push_back(risk(RiskKind::island, int(i), int(i), Severity::info, 1.0, c.lines[i]));
        }
        const auto merged = consolidateRisks(input);
        ASSERT_EQ(merged.size(), 1u);
        EXPECT_EQ(merged[0].sourceLine, c.expected);
    }
}

TEST(RiskConsolidation, KindsComeInRawValueTextOrder)
{
    // The input is shuffled on purpose. The spike on layer 0 must still come last, as the kind is
    // compared before the layer, and the two overhangs stay separate because layers 2 to 4 lie
    // between them.
    const auto result = consolidateRisks({risk(RiskKind::overhang, 1, 1), risk(RiskKind::bridge, 9, 9),
                                          risk(RiskKind::speedSpike, 0, 0), risk(RiskKind::overhang, 5, 5),
                                          risk(RiskKind::speedDrop, 3, 3), risk(RiskKind::bridge, 2, 2)});
    std::vector<std::pair<RiskKind, int>> order;
    for (const auto& r : result) {
        order.emplace_back(r.kind, r.layerRange.lower);
    }
    // As text, speedDrop precedes speedSpike because D comes before S; within a kind the lower
    // layer is first.
    const std::vector<std::pair<RiskKind, int>> expected{{RiskKind::bridge, 2},    {RiskKind::bridge, 9},
                                                         {RiskKind::overhang, 1},  {RiskKind::overhang, 5},
                                                         {RiskKind::speedDrop, 3}, {RiskKind::speedSpike, 0}};
    EXPECT_EQ(order, expected);
}

// A run concerns the area of all its members, when each knows its own; one member that does not
// leaves the run to its box.
TEST(RiskConsolidation, ARunConcernsItsMembersAreas)
{
    auto at = [](int layer, double area) {
        Risk r = risk(RiskKind::overhang, layer, layer);
        r.bounds = BoundingBox::empty();
        r.bounds.expand({10.0f, 0.0f, 0.0f});
        r.bounds.expand({11.0f, 1.0f, 0.0f});
        r.area = area;
        return r;
    };
    struct Case {
        std::string name;
        std::vector<Risk> input;
        double area;
    };
    // An area of 0 means unknown, not small. With one unknown member the sum would be 1.75 and
    // understate the run, so the result is 0, which makes AnalysisReport::extentWeight go by the
    // box instead.
    const std::vector<Case> cases{
        {"every member known", {at(3, 1.5), at(4, 2.0), at(5, 0.25)}, 3.75},
        {"one unknown", {at(3, 1.5), at(4, 0.0), at(5, 0.25)}, 0.0},
        {"a single member", {at(3, 1.5)}, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto merged = consolidateRisks(c.input);
        ASSERT_EQ(merged.size(), 1u);
        EXPECT_DOUBLE_EQ(merged[0].area, c.area);
    }
}

// A member located nowhere (the empty box) must not turn the merged box infinite.
TEST(RiskConsolidation, MembersWithoutBoundsLeaveTheUnionFinite)
{
    Risk located = risk(RiskKind::longLayer, 4, 4);
    Risk nowhere = risk(RiskKind::longLayer, 5, 5);
    nowhere.bounds = BoundingBox::empty();
    // Layers 4 and 5 touch, and that is enough to join a finding without a box; across a gap, as
    // with layers 10 and 12 above, it stays apart.
    const auto merged = consolidateRisks({located, nowhere});
    ASSERT_EQ(merged.size(), 1u);
    // Exact equality: the empty box adds nothing to the union.
    EXPECT_EQ(merged[0].bounds, located.bounds);

    Risk alsoNowhere = risk(RiskKind::longLayer, 6, 6);
    alsoNowhere.bounds = BoundingBox::empty();
    // With no located member the result must remain the empty box, which still reads as located
    // nowhere, and not become a box at some made-up point.
    const auto empty = consolidateRisks({nowhere, alsoNowhere});
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(empty[0].bounds.isEmpty());
    EXPECT_EQ(empty[0].bounds, BoundingBox::empty());
}
