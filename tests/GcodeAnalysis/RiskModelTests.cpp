/*
 * Pins down the value types that the analysis passes around: risk kinds and severities, segment
 * references, material profiles and the report built from a list of risks. The helper below makes
 * risks that differ in kind, severity, layers and source line, and the later tests feed them to
 * height lookup, scoring and report ordering. Most cases sit on an edge, such as an index past 32
 * bits, a layer outside the job or a score at its cap. The tests share no state, so they can run
 * in any order.
 */
#include "TestSupport.h"

#include "GcodeAnalysis/AnalysisReport.h"
#include "GcodeAnalysis/MaterialProfile.h"
#include "GcodeAnalysis/Risk.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

// A negative upper means a single layer, so the default gives lower..lower. A range that ends at
// layer 0 must therefore pass 0 explicitly. Each call draws a fresh random id, so two risks made
// with equal arguments are still different risks.
Risk risk(RiskKind kind, Severity severity, int lower, std::int32_t sourceLine = 0, int upper = -1)
{
    return Risk{Uuid::random(),
                kind,
                severity,
                LayerRange{lower, upper < 0 ? lower : upper},
                BoundingBox::empty(),
                {},
                sourceLine,
                1.0,
                2.0,
                RiskCircumstance::none};
}

} // namespace

TEST(RiskKind, RawValuesAndStatisticalKinds)
{
    EXPECT_EQ(allRiskKinds.size(), 12u);
    for (const auto kind : allRiskKinds) {
        // Name and kind must round-trip for every kind, so a new kind needs its text in both
        // directions.
        EXPECT_EQ(riskKindFromString(toString(kind)), kind);
        EXPECT_EQ(isStatistical(kind),
                  kind == RiskKind::retractionSpike || kind == RiskKind::longLayer || kind == RiskKind::speedDrop);
    }
    EXPECT_EQ(toString(RiskKind::bedAdhesion), "bedAdhesion");
    // Fixes the number behind the enumerator: inserting a kind ahead of it or reordering the list
    // would shift it.
    EXPECT_EQ(static_cast<int>(RiskKind::flowSpike), 10);
    // Names are matched case-sensitively, and unknown or empty text gives no kind instead of a
    // fallback.
    EXPECT_FALSE(riskKindFromString("Overhang"));
    EXPECT_FALSE(riskKindFromString(""));
    EXPECT_LT(Severity::info, Severity::warning);
    EXPECT_GT(Severity::critical, Severity::warning);
    EXPECT_EQ(severityFromRawValue(2), Severity::critical);
    EXPECT_FALSE(severityFromRawValue(3));
}

TEST(SegmentRef, ClampsEachIndexTo32Bits)
{
    // 3,000,000,000 is above the 32-bit maximum of 2,147,483,647. A plain narrowing would wrap it
    // to a negative layer, whereas clamping keeps it at the end of the range.
    const SegmentRef ref(3'000'000'000LL, -5);
    EXPECT_EQ(ref.layer, 2'147'483'647);
    EXPECT_EQ(ref.index, -5);
    // The minimum is written as a subtraction because 2,147,483,648 does not fit an int, so
    // negating that literal would give a wider type.
    EXPECT_EQ(SegmentRef(-3'000'000'000LL, 7).layer, -2'147'483'647 - 1);
    EXPECT_EQ(std::hash<SegmentRef>{}(SegmentRef(1, 2)), std::hash<SegmentRef>{}(SegmentRef(1, 2)));
}

TEST(Risk, EqualityHashAndIdentity)
{
    const Risk a = risk(RiskKind::overhang, Severity::warning, 3);
    // Copying keeps the id, which is what lets the two compare equal.
    Risk b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Risk>{}(a), std::hash<Risk>{}(b));
    // Negative and positive zero compare equal as doubles but have different bits, so a hash taken
    // from the raw bits would separate equal risks in a hashed container.
    b.measure = -0.0;
    Risk c = a;
    c.measure = 0.0;
    EXPECT_EQ(std::hash<Risk>{}(b), std::hash<Risk>{}(c));
    EXPECT_NE(Uuid::random(), Uuid::random());
    const auto text = Uuid::random().toString();
    EXPECT_EQ(text.size(), 36u);
    // Position 14 follows eight digits, a dash, four digits and another dash. It holds the UUID
    // version, which is 4 for random ids.
    EXPECT_EQ(text[14], '4');
}

TEST(Risk, HeightRangeClampsIntoTheJob)
{
    PrintJob job;
    job.layers = {makeLayer(0, 0.2, {}), makeLayer(1, 0.4, {}), makeLayer(2, 0.6, {})};
    // The 0 before the upper layer is the source line. Layers 1 to 2 span the heights 0.4 to 0.6.
    EXPECT_EQ(risk(RiskKind::seam, Severity::info, 1, 0, 2).zRange(job), (HeightRange{0.4, 0.6}));
    // Both ends lie past the last layer, index 2, so both clamp to it and the range shrinks to
    // 0.6..0.6.
    EXPECT_EQ(risk(RiskKind::seam, Severity::info, 7, 0, 9).zRange(job), (HeightRange{0.6, 0.6}));
    EXPECT_EQ(risk(RiskKind::seam, Severity::info, -4, 0, 0).zRange(job), (HeightRange{0.2, 0.2}));
}

TEST(MaterialProfile, BuiltInProfiles)
{
    struct Case {
        const char* name;
        const MaterialProfile& profile;
        MaterialProfile expected;
    };
    const Case cases[] = {
        {"pla", MaterialProfile::pla(), {"pla", 55, 30, 2, 5, 80, 15}},
        {"petg", MaterialProfile::petg(), {"petg", 50, 20, 2, 8, 50, 11}},
        {"abs", MaterialProfile::abs(), {"abs", 50, 25, 3, 10, 60, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.profile, c.expected);
    }
    EXPECT_EQ(MaterialProfile::builtIn(),
              (std::vector<MaterialProfile>{MaterialProfile::pla(), MaterialProfile::petg(), MaterialProfile::abs()}));
    // ASA shares the ABS profile, while a material without a profile gives an empty result, not a
    // default.
    EXPECT_EQ(MaterialProfile::profile(FilamentInfo::Material::asa), MaterialProfile::abs());
    EXPECT_EQ(MaterialProfile::profile(FilamentInfo::Material::pla), MaterialProfile::pla());
    EXPECT_FALSE(MaterialProfile::profile(FilamentInfo::Material::unknown));
    EXPECT_FALSE(MaterialProfile::profile(FilamentInfo::Material::tpu));
    // The iterators come from two separate calls, so builtIn() has to return the same container
    // both times.
    std::unordered_set<MaterialProfile> set(MaterialProfile::builtIn().begin(), MaterialProfile::builtIn().end());
    EXPECT_EQ(set.size(), 3u);
}

TEST(MaterialProfile, CodedValuesWithOptionalFlow)
{
    using Numbers = std::array<std::optional<double>, 6>;
    // The numbers follow the order of the profile's fields after its name. The last one, the flow,
    // may be missing and then becomes 15, as the expected profile shows.
    const Numbers withoutFlow{45.0, 10.0, 1.0, 4.0, 60.0, std::nullopt};
    const auto decoded = MaterialProfile::fromCodedValues(std::string("custom"), withoutFlow);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (MaterialProfile{"custom", 45, 10, 1, 4, 60, 15}));
    Numbers withoutLayerTime = withoutFlow;
    // Unlike the flow, this number is required: without it decoding yields no profile, and the
    // same goes for a missing name.
    withoutLayerTime[3].reset();
    EXPECT_FALSE(MaterialProfile::fromCodedValues(std::string("custom"), withoutLayerTime));
    EXPECT_FALSE(MaterialProfile::fromCodedValues(std::nullopt, withoutFlow));
    // Keys run one place ahead of the numbers: the layer time is key 4 but number 3.
    EXPECT_EQ(MaterialProfile::codingKeys[4], "minimumLayerTime");
    EXPECT_EQ(MaterialProfile::pla().codedNumbers()[5], 15.0);
}

TEST(AnalysisReport, ScoreOfRisks)
{
    struct Case {
        const char* name;
        int critical;
        int warning;
        int info;
        int expected;
    };
    // Each severity has its own cap, and the caps add up to 60 + 30 + 10 = 100. The second case
    // reaches all three and so scores 0, while five criticals alone stop at 100 - 60 = 40.
    const Case cases[] = {
        {"no risks", 0, 0, 0, 100},
        {"3 critical, 7 warnings, 12 infos", 3, 7, 12, 0},
        {"1 critical, 2 warnings, 3 infos", 1, 2, 3, 62},
        {"criticals cost at most 60", 5, 0, 0, 40},
        {"warnings cost at most 30", 0, 9, 0, 70},
        {"infos cost at most 10", 0, 0, 40, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Risk> risks;
        for (int i = 0; i < c.critical; ++i) {
            risks.push_back(risk(RiskKind::overhang, Severity::critical, i));
        }
        for (int i = 0; i < c.warning; ++i) {
            risks.push_back(risk(RiskKind::bridge, Severity::warning, i));
        }
        for (int i = 0; i < c.info; ++i) {
            risks.push_back(risk(RiskKind::seam, Severity::info, i));
        }
        EXPECT_EQ(AnalysisReport::scoreFor(risks), c.expected);
        const AnalysisReport report(Uuid::random(), "/tmp/a.gcode", MaterialProfile::pla(), risks, false,
                                    std::chrono::duration<double>(0.5));
        // The stored score must agree with the static function, so both have to follow the same
        // rule.
        EXPECT_EQ(report.score, c.expected);
        EXPECT_EQ(report.count(Severity::critical), c.critical);
        EXPECT_EQ(report.count(Severity::info), c.info);
    }
}

TEST(AnalysisReport, ReportOrder)
{
    // The input is shuffled so that each sort key decides somewhere. Severity comes first: the
    // critical risk leads from layer 9 and the info ends last despite layer 0. The lower layer
    // comes next, putting thinWall on layer 2 ahead of layer 4. Kind then beats source line, as
    // bridge at 99 precedes overhang at 3, and the line settles the two bridges, -2 before 99.
    const std::vector<Risk> input{
        risk(RiskKind::speedSpike, Severity::warning, 4, 10), risk(RiskKind::overhang, Severity::warning, 4, 3),
        risk(RiskKind::seam, Severity::info, 0, 1),           risk(RiskKind::speedDrop, Severity::warning, 4, 10),
        risk(RiskKind::bridge, Severity::warning, 4, 99),     risk(RiskKind::island, Severity::critical, 9, 0),
        risk(RiskKind::bridge, Severity::warning, 4, -2),     risk(RiskKind::thinWall, Severity::warning, 2, 5),
    };
    const AnalysisReport report(Uuid::random(), "/tmp/a.gcode", MaterialProfile::pla(), input, true,
                                std::chrono::duration<double>(0.5));
    // Ids are random, so the order is compared by kind and source line, a pair that is unique for
    // each input risk.
    std::vector<std::pair<RiskKind, std::int32_t>> order;
    for (const auto& r : report.risks) {
        order.emplace_back(r.kind, r.sourceLine);
    }
    const std::vector<std::pair<RiskKind, std::int32_t>> expected{
        {RiskKind::island, 0},   {RiskKind::thinWall, 5},   {RiskKind::bridge, -2},     {RiskKind::bridge, 99},
        {RiskKind::overhang, 3}, {RiskKind::speedDrop, 10}, {RiskKind::speedSpike, 10}, {RiskKind::seam, 1},
    };
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(report.isDegraded);
}
