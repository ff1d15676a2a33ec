#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

// Sets `cells` cells as a block ten columns wide starting at (x, y).
void setCells(LayerBitmap& bitmap, int x, int y, int cells)
{
    for (int row = 0; cells > 0; ++row) {
        const int count = std::min(cells, 10);
        bitmap.fillRow(y + row, x, x + count);
        cells -= count;
    }
}

} // namespace

TEST(IslandDetector, SmallUnsupportedParts)
{
    struct Case {
        const char* name;
        int cells;
        bool supported;
        bool expected;
    };
    const Case cases[] = {
        {"150 cells unsupported", 150, false, true},
        {"250 cells unsupported", 250, false, false},
        {"150 cells supported", 150, true, false},
        {"20 cells supported", 20, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExaminedLayer examined;
        examined.index = 4;
        examined.layer = makeLayer(4, 1.0,
                                   {segment({0, 0}, {1, 1}, SegmentKind::travel, 0, 0.45f, 1),
                                    segment({10.05f, 10.05f}, {10.55f, 10.05f}, SegmentKind::infill, 0, 0.45f, 50),
                                    segment({30, 30}, {31, 30}, SegmentKind::infill, 0, 0.45f, 60)});
        setCells(examined.structure, 100, 100, c.cells);
        examined.base = LayerBitmap(examined.grid);
        if (c.supported) {
            examined.base->fillRow(100, 100, 101);
        }
        const auto risks = IslandDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla()));
        if (!c.expected) {
            EXPECT_TRUE(risks.empty());
            continue;
        }
        ASSERT_EQ(risks.size(), 1u);
        EXPECT_EQ(risks[0].severity, Severity::warning);
        EXPECT_NEAR(risks[0].measure, c.cells * 0.01, 1e-6);
        EXPECT_EQ(risks[0].threshold, 2.0);
        EXPECT_EQ(risks[0].segments, std::vector<SegmentRef>{SegmentRef(4, 1)});
        EXPECT_EQ(risks[0].sourceLine, 50);
        EXPECT_FLOAT_EQ(risks[0].bounds.min.x, 10.0f);
        EXPECT_FLOAT_EQ(risks[0].bounds.max.x, 11.0f);
        EXPECT_FLOAT_EQ(risks[0].bounds.max.z, 1.0f);
    }
    ExaminedLayer first;
    first.index = 0;
    setCells(first.structure, 100, 100, 50);
    EXPECT_TRUE(IslandDetector{}.examine(first.view(), contextFor(MaterialProfile::pla())).empty());
}

TEST(ThinWallDetector, OpeningRadiusFollowsTheFloatLineWidth)
{
    struct Case {
        const char* name;
        glm::vec2 to;
        bool expected;
    };
    const Case cases[] = {{"20 mm wall", {21, 5}, true}, {"4 mm wall", {5, 5}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExaminedLayer examined;
        examined.index = 0;
        examined.grid = testGrid(300, 100);
        examined.layer = makeLayer(0, 0.2,
                                   {segment({0, 0}, {1, 5}, SegmentKind::travel, 0, 0.45f, 2),
                                    segment({1, 5}, c.to, SegmentKind::perimeterOuter, 1800, 0.45f, 7)});
        examined.structure = LayerFootprints(examined.layer, examined.grid).structure;
        const auto risks = ThinWallDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla()));
        if (!c.expected) {
            EXPECT_TRUE(risks.empty());
            continue;
        }
        EXPECT_EQ(examined.structure.pixelCount(), 4 * 204);
        ASSERT_EQ(risks.size(), 1u);
        EXPECT_EQ(risks[0].severity, Severity::info);
        // A radius computed in doubles from 0.45 and 0.1 would be 5 and keep nothing of a
        // 4-row wall as well, so also check a 9-row wall survives the opening of radius 4.
        EXPECT_NEAR(risks[0].measure, 0.4, 1e-5); // 8.16 mm² over 20.4 mm
        EXPECT_NEAR(risks[0].threshold, 0.9, 1e-6);
        EXPECT_EQ(risks[0].sourceLine, 7);
        EXPECT_EQ(risks[0].segments, std::vector<SegmentRef>{SegmentRef(0, 1)});
    }
    // Nine rows are kept by an opening of radius 4 and lost by one of radius 5.
    ExaminedLayer wide;
    wide.index = 1;
    wide.grid = testGrid(300, 100);
    wide.layer = makeLayer(1, 0.4, {segment({1, 5}, {21, 5}, SegmentKind::perimeterOuter, 1800, 0.45f, 7)});
    wide.structure = LayerBitmap(wide.grid);
    for (int y = 40; y < 49; ++y) {
        wide.structure.fillRow(y, 10, 210);
    }
    EXPECT_TRUE(ThinWallDetector{}.examine(wide.view(), contextFor(MaterialProfile::pla())).empty());
    EXPECT_TRUE(wide.structure.opened(5).isEmpty());
}

// A wall is thin when its mean width is below two of the layer's 0.5 mm lines, at any slant:
// neither a straight wall of exactly 1 mm (which an opening of 11 cells leaves in the thin region)
// nor a 1.1 mm wall at 45° (whose box's longer side is 1/√2 of its length) is one.
TEST(ThinWallDetector, AWallIsThinOnlyBelowItsLimit)
{
    struct Case {
        const char* name;
        float width;
        bool slanting;
        bool thin;
    };
    const Case cases[] = {
        {"0.8 mm straight", 0.8f, false, true}, {"1.0 mm straight", 1.0f, false, false},
        {"0.8 mm at 45°", 0.8f, true, true},    {"1.1 mm at 45°", 1.1f, true, false},
        {"1.4 mm at 45°", 1.4f, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExaminedLayer examined;
        examined.index = 3;
        examined.grid = testGrid(300, 300);
        const glm::vec2 from{5.0f, 5.0f};
        const glm::vec2 to = c.slanting ? glm::vec2{19.14f, 19.14f} : glm::vec2{25.0f, 5.0f};
        examined.layer = makeLayer(3, 0.8, {segment(from, to, SegmentKind::perimeterOuter, 1800, 0.5f, 7)});
        examined.structure = LayerBitmap(examined.grid);
        examined.structure.paint(from, to, c.width);
        const auto risks = ThinWallDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla()));
        if (!c.thin) {
            EXPECT_TRUE(risks.empty()) << risks.front().measure;
            continue;
        }
        ASSERT_EQ(risks.size(), 1u);
        EXPECT_NEAR(risks[0].threshold, 1.0, 1e-6);
        EXPECT_NEAR(risks[0].measure, double(c.width), 0.1);
        EXPECT_LT(risks[0].measure, risks[0].threshold);
    }
}

TEST(FirstLayerDetector, PartsTheBrimDoesNotReach)
{
    struct Case {
        const char* name;
        int cells;
        bool skirt;
        bool skirtTouches;
        std::optional<Severity> expected;
        bool brim = false;
    };
    const Case cases[] = {
        {"90 cells away from the skirt", 90, true, false, Severity::critical},
        {"150 cells away from the skirt", 150, true, false, Severity::warning},
        {"250 cells away from the skirt", 250, true, false, std::nullopt},
        {"a skirt line along one side is no brim", 90, true, true, Severity::critical},
        {"a brim all round", 90, true, false, std::nullopt, true},
        {"no skirt at all", 190, false, false, Severity::warning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExaminedLayer examined;
        examined.index = 0;
        std::vector<Segment> segments{
            segment({10.05f, 10.05f}, {10.95f, 10.05f}, SegmentKind::perimeterOuter, 1800, 0.45f, 21)};
        if (c.skirt) {
            // The skirt line at y = 9.75: 0.45 mm wide it stops short of row 100,
            // 1.5 times as wide (0.675 mm) it reaches it.
            const float y = c.skirtTouches ? 9.75f : 5.0f;
            segments.push_back(segment({5, y}, {20, y}, SegmentKind::skirt, 1800, 0.45f, 3));
        }
        if (c.brim) {
            // Brim lines laid against the part on every side: one wide stroke over it and round it.
            segments.push_back(segment({8, 10.5f}, {13, 10.5f}, SegmentKind::skirt, 1800, 5.0f, 3));
        }
        examined.layer = makeLayer(0, 0.2, segments);
        setCells(examined.structure, 100, 100, c.cells);
        const auto risks = FirstLayerDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla()));
        if (!c.expected) {
            EXPECT_TRUE(risks.empty());
            continue;
        }
        ASSERT_EQ(risks.size(), 1u);
        EXPECT_EQ(risks[0].kind, RiskKind::bedAdhesion);
        EXPECT_EQ(risks[0].severity, *c.expected);
        EXPECT_NEAR(risks[0].measure, c.cells * 0.01, 1e-6);
        EXPECT_EQ(risks[0].segments, std::vector<SegmentRef>{SegmentRef(0, 0)});
        EXPECT_EQ(risks[0].sourceLine, 21);
    }
    ExaminedLayer later;
    later.index = 1;
    setCells(later.structure, 100, 100, 50);
    EXPECT_TRUE(FirstLayerDetector{}.examine(later.view(), contextFor(MaterialProfile::pla())).empty());
}

// A fin one line narrower than the nozzle stands on nothing wider than itself: how tall it stands
// is measured down to its foot, a layer of wider lines, and it is too slender once taller than
// half masonry's slenderness limit times its width (0.3 mm: 4.05 mm).
TEST(ThinWallDetector, AFinOfNarrowLinesStandsFromItsFootAndIsTooSlenderPastItsLimit)
{
    std::vector<Layer> layers;
    // A foot of 0.45 mm lines 1 mm thick, then 0.3 mm lines every 0.2 mm up to 9 mm.
    for (int i = 0; i < 45; ++i) {
        const double z = 0.2 * (i + 1);
        const float width = z <= 1.0 + 1e-9 ? 0.45f : 0.3f;
        layers.push_back(
            makeLayer(i, z, {segment({10, 10}, {30, 10}, SegmentKind::perimeterOuter, 1800, width, 0, float(z))}));
    }
    BoundingBox fin;
    fin.min = glm::vec3(9.8f, 9.8f, 0.0f);
    fin.max = glm::vec3(30.2f, 10.2f, 9.0f);
    struct Case {
        int index;
        double height; // mm above the foot's top
        bool tooSlender;
    };
    const Case cases[] = {{9, 1.0, false}, {24, 4.0, false}, {25, 4.2, true}, {44, 8.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        ExaminedLayer examined;
        examined.index = c.index;
        examined.layer = layers[std::size_t(c.index)];
        const LayerExamination view{c.index,
                                    examined.layer,
                                    examined.duration,
                                    &layers[std::size_t(c.index - 1)],
                                    examined.structure,
                                    nullptr,
                                    examined.grid,
                                    false,
                                    layers};
        const double height = ThinWallDetector::singleLineHeight(view, fin, 0.4, 100.0);
        EXPECT_NEAR(height, c.height, 1e-6);
        EXPECT_EQ(ThinWallDetector::standsTooSlender(height, 0.3), c.tooSlender);
    }
}
