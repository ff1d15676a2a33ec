/*
 * Checks how overhangs and bridges are measured, on small bitmaps of 0.1 mm cells whose expected
 * results can be worked out by hand. A test fills blocks into a base (what lies below) and a
 * structure (what the layer prints), adds a few segments, and hands the view with a material's
 * context to a detector. The bitmaps decide where a finding lies and how far it reaches, while the
 * segments supply its references, source line and kind of move. Bitmaps and segments are set
 * separately, so a change to a block usually needs the matching change to the move drawn over it.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

// The depth as first described: a stack of rings, ring k the filled base dilated k times by
// one cell, each rectangle scan restarted at the next ring. Kept as the reference for the
// bounded-memory distance window.
int literalDepth(const LayerBitmap& region, const LayerBitmap& filledBase, const LayerBitmap::Component& component,
                 int ringCount)
{
    // The ring at index k - 1 is the base dilated k times, so k is the smallest number of
    // dilations that covers the region. A region reaching three cells past the base leaves rings 1
    // and 2 and fits ring 3, which gives 3.
    std::vector<LayerBitmap> rings{filledBase.dilated(1)};
    int k = 1;
    for (;;) {
        bool outside = false;
        // The scan covers the component's box but tests the whole region, so cells of another
        // component that fall inside the box count towards the depth too.
        for (int y = component.minimum.y; y <= component.maximum.y && !outside; ++y) {
            for (int x = component.minimum.x; x <= component.maximum.x; ++x) {
                if (region.isSet(x, y) && !rings[std::size_t(k - 1)].isSet(x, y)) {
                    outside = true;
                    break;
                }
            }
        }
        if (!outside) {
            return k;
        }
        // The depth saturates: one more than the ring count means deeper than was measured. This
        // also ends the loop for an empty base, whose rings stay empty however often they are
        // dilated.
        if (k == ringCount) {
            return ringCount + 1;
        }
        ++k;
        rings.push_back(rings.back().dilated(1));
    }
}

// A layer over a base block of columns 0 … 199 whose structure reaches `depth` cells beyond it.
ExaminedLayer overhangOf(int depth, SegmentKind kind = SegmentKind::infill)
{
    ExaminedLayer examined;
    // The move ends at the centre of the structure's last column: depth 4 gives x = 20.35, the
    // middle of column 203. It starts on the base, so the one segment crosses both the supported
    // part and the overhang.
    examined.layer = makeLayer(2, 0.6, {segment({1, 15}, {19.95f + 0.1f * float(depth), 15}, kind, 1800, 0.45f, 42)});
    examined.base = LayerBitmap(examined.grid);
    setBlock(*examined.base, 0, 100, 199, 300);
    setBlock(examined.structure, 0, 100, 199 + depth, 300);
    return examined;
}

} // namespace

TEST(OverhangDetector, DepthMatchesTheRingStack)
{
    // The fixed seed repeats the same shapes from run to run, so a failing round can be
    // reproduced.
    std::mt19937 random(11);
    const auto grid = testGrid(120, 90);
    for (int round = 0; round < 60; ++round) {
        LayerBitmap base(grid);
        LayerBitmap structure(grid);
        for (int i = 0; i < 6; ++i) {
            // Blocks may run past the far edges of the 120 × 90 grid: a start at column 109 with
            // 29 more reaches column 138. Depth is thus compared at the border as well.
            const int x = int(random() % 110);
            const int y = int(random() % 80);
            setBlock(base, x, y, x + int(random() % 30), y + int(random() % 20));
        }
        for (int i = 0; i < 6; ++i) {
            const int x = int(random() % 110);
            const int y = int(random() % 80);
            setBlock(structure, x, y, x + int(random() % 40), y + int(random() % 30));
        }
        // Six of the sixty rounds have no base, so both depths must come out as ringCount + 1.
        if (round % 10 == 0) {
            base = LayerBitmap(grid); // nothing below at all
        }
        // With an infinite limit no enclosed hole is too large to be filled, so only cells outside
        // the base's outline can count as overhanging.
        const auto filled = base.filledHoles(std::numeric_limits<double>::infinity());
        // Removing two dilations leaves only cells at depth 3 or more. With the smallest ring
        // count drawn, 2, each component therefore saturates at 3, while larger counts up to 24
        // also reach the exact depths.
        const auto region = structure.subtracting(filled.dilated(2));
        const int ringCount = 2 + int(random() % 23);
        for (const auto& component : region.components()) {
            EXPECT_EQ(OverhangDetector::depth(region, filled, component, ringCount),
                      literalDepth(region, filled, component, ringCount));
        }
    }
}

// The share of the line width with nothing under it, on a 0.1 mm grid with 0.45 mm lines: the
// region starts one cell past the base, so depth d reaches (d − 0.5) × 0.1 mm beyond its edge.
// A wall leaning by the profile's angle leaves 0.2 × tan(55°) ÷ 0.45 = 63.5 % of a 0.2 mm layer's
// line unsupported under pla, 53.0 % under petg; critical only two line widths into the air.
TEST(OverhangDetector, SharesOfTheLineWidthAndSeverities)
{
    // The depths sit on either side of each limit. Depth 9 reaches 0.85 mm, short of two 0.45 mm
    // lines, and stays a warning; depth 10 reaches 0.95 mm and turns critical. The same depth 60
    // is critical as infill or bridge but a warning when outer walls alone lie there.
    struct Case {
        const char* name;
        int depth;
        const MaterialProfile& profile;
        double layerHeight;              // the context's, nominal
        std::optional<double> thickness; // the step from the layer below, when there is one
        SegmentKind kind;
        std::optional<Severity> expected;
        double share;
        double limit;
    };
    const Case cases[] = {
        {"depth 3 under pla", 3, MaterialProfile::pla(), 0.2, std::nullopt, SegmentKind::infill, std::nullopt, 55.56,
         63.47},
        {"depth 3 under petg", 3, MaterialProfile::petg(), 0.2, std::nullopt, SegmentKind::infill, Severity::warning,
         55.56, 52.97},
        {"depth 4 under pla", 4, MaterialProfile::pla(), 0.2, std::nullopt, SegmentKind::infill, Severity::warning,
         77.78, 63.47},
        {"a whole line in the air", 5, MaterialProfile::pla(), 0.2, std::nullopt, SegmentKind::infill,
         Severity::warning, 100.0, 63.47},
        {"just short of two lines", 9, MaterialProfile::pla(), 0.2, std::nullopt, SegmentKind::infill,
         Severity::warning, 100.0, 63.47},
        {"two lines into the air", 10, MaterialProfile::pla(), 0.2, std::nullopt, SegmentKind::infill,
         Severity::critical, 100.0, 63.47},
        {"far beyond", 60, MaterialProfile::pla(), 0.2, std::nullopt, SegmentKind::infill, Severity::critical, 100.0,
         63.47},
        {"walls alone far into the air: the slicer's overhang walls", 60, MaterialProfile::pla(), 0.2, std::nullopt,
         SegmentKind::perimeterOuter, Severity::warning, 100.0, 63.47},
        {"a bridge with nothing at its far end", 60, MaterialProfile::pla(), 0.2, std::nullopt, SegmentKind::bridge,
         Severity::critical, 100.0, 63.47},
        {"thin layers lean less", 3, MaterialProfile::pla(), 0.2, 0.1, SegmentKind::infill, Severity::warning, 55.56,
         31.74},
        {"an ironing pass's height is not the layer's", 3, MaterialProfile::pla(), 0.0075, 0.2, SegmentKind::infill,
         std::nullopt, 55.56, 63.47},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto examined = overhangOf(c.depth, c.kind);
        // The step between the two layers' heights takes precedence over the context's nominal
        // height. A previous layer at 0.5 under one at 0.6 halves the limit to 0.1 × tan(55°) ÷
        // 0.45 = 31.74 %. Without a previous layer the nominal height is used.
        if (c.thickness) {
            examined.previous = makeLayer(1, 0.6 - *c.thickness, {});
        }
        const auto risks = OverhangDetector{}.examine(examined.view(), contextFor(c.profile, c.layerHeight));
        if (!c.expected) {
            EXPECT_TRUE(risks.empty());
            continue;
        }
        ASSERT_EQ(risks.size(), 1u);
        const Risk& risk = risks[0];
        EXPECT_EQ(risk.kind, RiskKind::overhang);
        EXPECT_EQ(risk.severity, *c.expected);
        EXPECT_NEAR(risk.measure, c.share, 0.01);
        EXPECT_NEAR(risk.threshold, c.limit, 0.01);
        EXPECT_EQ(risk.layerRange, (LayerRange{2, 2}));
        EXPECT_EQ(risk.segments, std::vector<SegmentRef>{SegmentRef(2, 0)});
        EXPECT_EQ(risk.sourceLine, 42);
        // The base ends with column 199 and column 200 is dropped as the one-cell margin, so the
        // patch begins at the left edge of column 201. Upper bounds lie on the far edge of the
        // last cell: row 300 ends at 30.1.
        EXPECT_FLOAT_EQ(risk.bounds.min.x, 20.1f);
        EXPECT_FLOAT_EQ(risk.bounds.min.z, 0.6f);
        EXPECT_FLOAT_EQ(risk.bounds.max.y, 30.1f);
    }
    // A single cell counts to its centre, half a cell or 0.05 mm past the edge.
    EXPECT_NEAR(OverhangDetector::unsupportedShare(1, 0.1f, 0.45f), 0.05 / 0.45, 1e-6);
}

// A patch's area is its own cells, not its box: a ring four cells wide round a 10 × 10 mm base
// (a hull's one-layer lip) concerns 111² − 103² cells of 0.01 mm², while its box is 11.1 mm square.
TEST(OverhangDetector, APatchConcernsItsOwnCells)
{
    ExaminedLayer examined;
    examined.layer =
        makeLayer(2, 0.6, {segment({4.7f, 4.7f}, {15.3f, 4.7f}, SegmentKind::perimeterOuter, 1800, 0.45f, 7)});
    examined.base = LayerBitmap(examined.grid);
    setBlock(*examined.base, 50, 50, 150, 150);
    setBlock(examined.structure, 45, 45, 155, 155);
    const auto risks = OverhangDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla()));
    ASSERT_EQ(risks.size(), 1u);
    // The structure spans columns 45 to 155, 111 of them, and the base grown by one cell spans 49
    // to 151, 103 of them. That leaves 1712 cells or 17.12 mm², against 123.21 mm² for the box.
    EXPECT_NEAR(risks[0].area, (111.0 * 111.0 - 103.0 * 103.0) * 0.01, 1e-6);
    EXPECT_NEAR(risks[0].bounds.max.x - risks[0].bounds.min.x, 11.1f, 1e-4f);
}

TEST(OverhangDetector, NothingOnFirstLayersSmallPatchesOrClosedTops)
{
    // Depth 8 reaches 0.75 mm, a whole line width, and would be reported on layer 2 with its base.
    // An empty result below therefore comes from the layer's index or the absent base, not from a
    // shallow overhang.
    auto examined = overhangOf(8);
    for (const int index : {0, 1}) {
        examined.index = index;
        EXPECT_TRUE(OverhangDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla())).empty());
    }
    // The index goes back to 2 so that the absent base is the one reason left for finding nothing.
    examined.index = 2;
    examined.base.reset();
    EXPECT_TRUE(OverhangDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla())).empty());

    // A patch of 99 cells far from anything: below 1 mm², never an overhang.
    ExaminedLayer small;
    small.layer = makeLayer(5, 1.2, {segment({30, 30}, {31, 30}, SegmentKind::infill)});
    small.base = LayerBitmap(small.grid);
    setBlock(*small.base, 0, 0, 50, 50);
    // Both ends are included: 9 columns by 11 rows make the 99 cells, 0.99 mm².
    setBlock(small.structure, 300, 300, 308, 310);
    EXPECT_TRUE(OverhangDetector{}.examine(small.view(), contextFor(MaterialProfile::pla())).empty());

    // The top that closes a hollow tower rests on the filled inside of the ring below.
    ExaminedLayer top;
    top.layer = makeLayer(9, 2.0, {segment({10, 10}, {20, 10}, SegmentKind::infill)});
    top.base = LayerBitmap(top.grid);
    // Four walls five cells thick leave an opening of 91 × 91 cells. If the hole were not filled
    // first, the closing layer over it would count as an overhang.
    setBlock(*top.base, 100, 100, 200, 104);
    setBlock(*top.base, 100, 196, 200, 200);
    setBlock(*top.base, 100, 100, 104, 200);
    setBlock(*top.base, 196, 100, 200, 200);
    setBlock(top.structure, 100, 100, 200, 200);
    EXPECT_TRUE(OverhangDetector{}.examine(top.view(), contextFor(MaterialProfile::pla())).empty());
}

TEST(BridgeDetector, MeasuresTheLongestUnsupportedStretch)
{
    ExaminedLayer examined;
    // The bridge runs to x = 42.05, column 420, so the grid is enlarged, and the structure and
    // base are rebuilt from it to keep the bitmaps the same size.
    examined.grid = testGrid(600, 400);
    examined.structure = LayerBitmap(examined.grid);
    // 40 mm from x = 2.05: samples 0.1 mm apart at cell centres 20.5 + k.
    examined.layer = makeLayer(3, 0.8,
                               {segment({0, 0}, {1, 1}, SegmentKind::travel),
                                segment({2.05f, 20.05f}, {42.05f, 20.05f}, SegmentKind::bridge, 1800, 0.45f, 77)});
    examined.index = 3;
    examined.base = LayerBitmap(examined.grid);
    // The rows lie around the bridge's own row 200, and the base holds it at both ends with a gap
    // in the middle.
    for (int y = 190; y <= 210; ++y) {
        examined.base->fillRow(y, 0, 70);    // samples 0 … 49 supported
        examined.base->fillRow(y, 372, 600); // samples 352 … 400 supported
    }
    struct Case {
        const char* name;
        const MaterialProfile& profile;
        Severity expected;
    };
    const Case cases[] = {{"pla", MaterialProfile::pla(), Severity::warning},
                          {"petg", MaterialProfile::petg(), Severity::critical}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto risks = BridgeDetector{}.examine(examined.view(), contextFor(c.profile));
        ASSERT_EQ(risks.size(), 1u);
        // The stretch is 301 of the 400 steps of 0.1 mm, or 30.1 mm, not the bridge's full 40 mm.
        EXPECT_NEAR(risks[0].measure, 40.0 * 301.0 / 400.0, 1e-5);
        EXPECT_EQ(risks[0].severity, c.expected);
        EXPECT_EQ(risks[0].segments, std::vector<SegmentRef>{SegmentRef(3, 1)});
        EXPECT_EQ(risks[0].sourceLine, 77);
        // The box takes in the whole bridge up to its end at 42.05, although the unsupported
        // stretch stops near x = 37.2.
        EXPECT_FLOAT_EQ(risks[0].bounds.max.x, 42.05f);
        EXPECT_FLOAT_EQ(risks[0].bounds.max.z, 0.8f);
    }
    auto longer = MaterialProfile::pla();
    // The limit is just above the 30.1 mm stretch and well below the 40 mm move, so this passes
    // only if the stretch is what gets compared.
    longer.maximumBridgeLength = 30.2;
    EXPECT_TRUE(BridgeDetector{}.examine(examined.view(), contextFor(longer)).empty());
    EXPECT_FALSE(BridgeDetector{}.isEnabled(contextFor(MaterialProfile::pla(), 0.2, true)));

    ExaminedLayer zero = examined;
    // A bridge that ends where it starts has no length to divide into samples; its run must be
    // exactly 0, not an undefined quotient.
    zero.layer = makeLayer(3, 0.8, {segment({5, 5}, {5, 5}, SegmentKind::bridge)});
    EXPECT_TRUE(BridgeDetector{}.examine(zero.view(), contextFor(MaterialProfile::petg())).empty());
    EXPECT_EQ(unsupportedRunLength(zero.layer.segments[0], *zero.base, 0.1f), 0.0);
    ExaminedLayer first = examined;
    first.base.reset();
    EXPECT_TRUE(BridgeDetector{}.examine(first.view(), contextFor(MaterialProfile::petg())).empty());
}

TEST(DetectorGeometry, LineWidthAndSegmentLookups)
{
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        float expected;
    };
    // The width comes from the first extruding segment, so the 9.0 of the travel before it is
    // passed over. Widths of 0.01 and 20 are refused as implausible, and 0.45 stands in whenever
    // no usable width is found.
    const Case cases[] = {
        {"first extrusion",
         {segment({0, 0}, {1, 0}, SegmentKind::travel, 0, 9.0f),
          segment({0, 0}, {1, 0}, SegmentKind::infill, 0, 0.62f)},
         0.62f},
        {"too narrow", {segment({0, 0}, {1, 0}, SegmentKind::infill, 0, 0.01f)}, 0.45f},
        {"too wide", {segment({0, 0}, {1, 0}, SegmentKind::infill, 0, 20.0f)}, 0.45f},
        {"nothing printed", {segment({0, 0}, {1, 0}, SegmentKind::travel, 0, 0.3f)}, 0.45f},
        {"empty", {}, 0.45f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(representativeLineWidth(c.segments), c.expected);
    }
    const std::vector<Segment> segments{
        segment({1, 1}, {2, 1}, SegmentKind::infill),
        segment({1, 1}, {2, 1}, SegmentKind::support),
        segment({5, 5}, {9, 5}, SegmentKind::perimeterInner),
        segment({0.5f, 1}, {0.5f, 9}, SegmentKind::bridge),
    };
    // Only the start point counts, with the box's borders included: segments 2 and 3 start exactly
    // on its corners and end outside it. Segment 1 starts where segment 0 does but is left out as
    // support.
    EXPECT_EQ(segmentIndicesStartingIn(segments, {0.5f, 1}, {5, 5}), (std::vector<std::int32_t>{0, 2, 3}));
    const auto grid = testGrid(100, 100);
    LayerBitmap region(grid);
    // The cells cover x from about 6 to 7 at y = 5, away from the third segment's start at x = 5.
    // It must be found by the cells it crosses, not by where it begins.
    region.fillRow(50, 60, 70); // under the third segment only
    const auto components = region.components();
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(segmentIndices(segments, region, components[0]), std::vector<std::int32_t>{2});
}
