#include "TestSupport.h"

#include <gtest/gtest.h>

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
        if (!c.expected) {
            EXPECT_TRUE(risks.empty());
            continue;
        }
        ASSERT_EQ(risks.size(), 1u);
        EXPECT_EQ(risks[0].severity, *c.expected);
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
        if (!c.expected) {
            EXPECT_TRUE(risks.empty());
            continue;
        }
        ASSERT_EQ(risks.size(), 1u);
        EXPECT_EQ(risks[0].severity, *c.expected);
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

TEST(FlowDetector, VolumetricFlowOfExtrudingMoves)
{
    struct Case {
        const char* name;
        float feedrate;
        SegmentKind kind;
        double previousZ;
        std::optional<Severity> expected;
        double flow;
    };
    const Case cases[] = {
        {"F12000", 12000, SegmentKind::infill, 0.6, Severity::warning, 18.0},
        {"F18000", 18000, SegmentKind::perimeterInner, 0.6, Severity::critical, 27.0},
        {"F9000", 9000, SegmentKind::infill, 0.6, std::nullopt, 0},
        {"skirt never", 30000, SegmentKind::skirt, 0.6, std::nullopt, 0},
        {"prime tower never", 30000, SegmentKind::primeTower, 0.6, std::nullopt, 0},
        {"a 3 mm step is judged at the nominal height", 12000, SegmentKind::infill, -2.2, Severity::warning, 18.0},
        {"a 0.1 mm step halves the flow", 18000, SegmentKind::infill, 0.7, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto examined = printedLayer({segment({1, 1}, {5, 1}, c.kind, c.feedrate, 0.45f, 4)});
        examined.previous = makeLayer(2, c.previousZ, {});
        const auto risks = FlowDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla()));
        if (!c.expected) {
            EXPECT_TRUE(risks.empty());
            continue;
        }
        ASSERT_EQ(risks.size(), 1u);
        EXPECT_EQ(risks[0].severity, *c.expected);
        EXPECT_NEAR(risks[0].measure, c.flow, 1e-5);
        EXPECT_EQ(risks[0].threshold, 15.0);
        EXPECT_EQ(risks[0].sourceLine, 4);
    }
    auto noLimit = printedLayer({segment({1, 1}, {5, 1}, SegmentKind::infill, 60000)});
    auto profile = MaterialProfile::pla();
    profile.maximumVolumetricFlow = 0;
    EXPECT_TRUE(FlowDetector{}.examine(noLimit.view(), contextFor(profile)).empty());
    auto retraction = printedLayer({segment({1, 1}, {5, 1}, SegmentKind::infill, 60000, 0.45f, 0, 0.2f, 0.0f)});
    EXPECT_TRUE(FlowDetector{}.examine(retraction.view(), contextFor(MaterialProfile::pla())).empty());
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
