#include "TestSupport.h"

#include "GcodeAnalysis/AnalysisEngine.h"
#include "GcodeAnalysis/LayerSupport.h"
#include "GcodeAnalysis/StatisticalDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

// The outline and infill of an x … x + w by y … y + h rectangle at height z.
std::vector<Segment> block(float x, float y, float w, float h, float z)
{
    std::vector<Segment> segments{
        segment({x, y}, {x + w, y}, SegmentKind::perimeterOuter, 1800, 0.45f, 10, z),
        segment({x + w, y}, {x + w, y + h}, SegmentKind::perimeterOuter, 1800, 0.45f, 11, z),
        segment({x + w, y + h}, {x, y + h}, SegmentKind::perimeterOuter, 1800, 0.45f, 12, z),
        segment({x, y + h}, {x, y}, SegmentKind::perimeterOuter, 1800, 0.45f, 13, z),
    };
    for (float row = y + 0.4f; row < y + h; row += 0.4f) {
        segments.push_back(segment({x, row}, {x + w, row}, SegmentKind::infill, 3600, 0.45f, 14, z));
    }
    return segments;
}

std::vector<Segment> asSupport(std::vector<Segment> segments)
{
    for (auto& s : segments) {
        s.kind = SegmentKind::support;
    }
    return segments;
}

std::vector<Segment> operator+(std::vector<Segment> a, const std::vector<Segment>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

PrintJob jobOf(std::vector<Layer> layers)
{
    PrintJob job;
    job.layerHeight = 0.2;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        layers[i].id = int(i);
        layers[i].startTime = Seconds{30.0 * double(i)};
    }
    job.layers = std::move(layers);
    job.estimatedDuration = Seconds{30.0 * double(job.layers.size())};
    job.bounds.expand({0, 0, 0});
    job.bounds.expand({60, 40, 5});
    return job;
}

std::vector<Risk> risksOf(const PrintJob& job, int layer, RiskKind kind)
{
    const auto all =
        examineLayers(job, AnalysisEngine::gridFor(job), contextFor(MaterialProfile::pla()), 0, int(job.layers.size()));
    std::vector<Risk> found;
    std::copy_if(all.begin(), all.end(), std::back_inserter(found),
                 [&](const Risk& risk) { return risk.kind == kind && risk.layerRange.lower == layer; });
    return found;
}

} // namespace

TEST(LayerSupport, LayersOnTheBed)
{
    struct Case {
        const char* name;
        std::vector<Layer> layers;
        std::size_t index;
        bool expected;
    };
    const Case cases[] = {
        {"the first layer", test::layersAtHeights({0.2, 0.4}), 0, true},
        {"the second layer, one layer height up", test::layersAtHeights({0.2, 0.4}), 1, false},
        {"a first layer of 0.3 and a second of 0.5", test::layersAtHeights({0.3, 0.5}), 1, false},
        {"back down to the first layer's height", test::layersAtHeights({0.2, 0.4, 18.0, 0.2}), 3, true},
        {"back down within a layer height", test::layersAtHeights({0.2, 0.4, 18.0, 0.3}), 3, true},
        {"back down, but a layer up", test::layersAtHeights({0.2, 0.4, 18.0, 0.4}), 3, false},
        {"outside the list", test::layersAtHeights({0.2, 0.2}), 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LayerSupport::standsOnBed(c.layers, c.index, 0.2), c.expected);
    }
}

TEST(LayerSupport, LayersThatHoldALayerUp)
{
    struct Case {
        const char* name;
        std::vector<Layer> layers;
        std::size_t index;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"evenly stacked: the two layers below", test::layersAtHeights({0.2, 0.4, 0.6, 0.8}), 3, {2, 1}},
        {"support layers of their own heights between", test::layersAtHeights({0.2, 0.4, 0.5, 0.6}), 3, {2, 1, 0}},
        {"a support top one layer under the part",
         test::layersAtHeights({0.2, 0.4, 0.5, 0.6, 0.8, 0.9, 1.0, 1.2}),
         7,
         {6, 5, 4}},
        {"a layer thicker than the window: the one before", test::layersAtHeights({0.2, 0.4, 1.0}), 2, {1}},
        {"a layer at the height of the one before: the one before",
         test::layersAtHeights({0.2, 0.4, 0.6, 0.6}),
         3,
         {2}},
        {"after the height went down, only what came since", test::layersAtHeights({0.2, 0.4, 0.6, 0.2, 0.4}), 4, {3}},
        {"on the bed: nothing", test::layersAtHeights({0.2, 0.4, 0.6, 0.2}), 3, {}},
        {"at most eight layers",
         test::layersAtHeights({0.2, 0.4, 0.42, 0.44, 0.46, 0.48, 0.5, 0.52, 0.54, 0.56, 0.58, 0.6}),
         11,
         {10, 9, 8, 7, 6, 5, 4, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LayerSupport::supportingLayers(c.layers, c.index, 0.2), c.expected);
    }
}

// The base is the union of the supporting footprints; walking any range of layers upwards
// gives the same bases as walking all of them.
TEST(LayerSupport, BaseIsTheUnionOfTheFootprintsBelow)
{
    const auto grid = testGrid(200, 200);
    const float z = 0.2f;
    std::vector<Layer> layers{
        makeLayer(0, 0.2, block(1, 1, 4, 4, z)),
        makeLayer(1, 0.4, block(1, 1, 4, 4, z)),
        makeLayer(2, 0.5, {segment({8, 2}, {12, 2}, SegmentKind::support)}),
        makeLayer(3, 0.6, block(1, 1, 4, 4, z) + block(8, 1, 4, 4, z)),
        makeLayer(4, 0.2, block(14, 1, 4, 4, z)),
        makeLayer(5, 0.4, block(14, 1, 4, 4, z)),
    };
    auto supporting = [&](int index) { return LayerFootprints(layers[std::size_t(index)], grid).supporting; };
    auto unionOf = [&](std::initializer_list<int> indices) {
        LayerBitmap result(grid);
        for (const int index : indices) {
            result.unite(supporting(index));
        }
        return result;
    };
    const std::vector<std::optional<LayerBitmap>> expected{
        std::nullopt, unionOf({0}), unionOf({1, 0}), unionOf({2, 1, 0}), std::nullopt, unionOf({4}),
    };
    for (int first = 0; first < int(layers.size()); ++first) {
        SCOPED_TRACE(first);
        LayerSupport support(layers, grid, 0.2);
        for (int i = first; i < int(layers.size()); ++i) {
            SCOPED_TRACE(i);
            const LayerBitmap* base = support.base(i);
            ASSERT_EQ(base != nullptr, expected[std::size_t(i)].has_value());
            if (base != nullptr) {
                EXPECT_EQ(*base, *expected[std::size_t(i)]);
            }
            support.keep(i, supporting(i));
        }
    }
}

// A part that grows over support printed in a layer of its own height, and over a support
// whose top lies one layer below the part, is held up; without the support it overhangs.
TEST(LayerSupport, SupportOfItsOwnHeightsHoldsThePartUp)
{
    const float z = 0.2f;
    const auto post = block(5, 5, 10, 10, z);
    const auto wide = block(5, 5, 30, 10, z);
    const auto support = asSupport(block(15, 5, 20, 10, z));
    struct Case {
        const char* name;
        std::vector<Layer> layers;
        bool overhangs;
    };
    const Case cases[] = {
        {"support in a layer of its own between the part's layers",
         {makeLayer(0, 0.2, post + support), makeLayer(1, 0.4, post), makeLayer(2, 0.5, support),
          makeLayer(3, 0.6, wide)},
         false},
        {"a gap of one layer above the support",
         {makeLayer(0, 0.2, post + support), makeLayer(1, 0.4, post + support), makeLayer(2, 0.6, post),
          makeLayer(3, 0.8, wide)},
         false},
        {"a gap of two layers above the support",
         {makeLayer(0, 0.2, post + support), makeLayer(1, 0.4, post), makeLayer(2, 0.6, post), makeLayer(3, 0.8, wide)},
         true},
        {"no support",
         {makeLayer(0, 0.2, post), makeLayer(1, 0.4, post), makeLayer(2, 0.6, post), makeLayer(3, 0.8, wide)},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto job = jobOf(c.layers);
        const auto overhangs = risksOf(job, 3, RiskKind::overhang);
        EXPECT_EQ(!overhangs.empty(), c.overhangs);
        EXPECT_TRUE(risksOf(job, 3, RiskKind::island).empty());
    }
}

// A second object printed after the first goes back down to the bed: its first layer is
// judged as a first layer wherever it comes in the list.
TEST(LayerSupport, ALayerBackOnTheBedIsAFirstLayer)
{
    const float z = 0.2f;
    std::vector<Layer> layers;
    for (int i = 0; i < 10; ++i) {
        layers.push_back(makeLayer(i, 0.2 * (i + 1), block(5, 5, 10, 10, z)));
    }
    // The second object: a large part and a small dot far from it, no skirt.
    layers.push_back(makeLayer(
        10, 0.2, block(25, 5, 10, 10, z) + std::vector<Segment>{segment({50, 30}, {50.5f, 30}, SegmentKind::infill)}));
    layers.push_back(makeLayer(11, 0.4, block(25, 5, 10, 10, z)));
    auto job = jobOf(layers);
    job.layers[11].startTime = job.layers[10].startTime + Seconds{1.0}; // a one-second first layer
    const auto grid = AnalysisEngine::gridFor(job);
    const auto context = contextFor(MaterialProfile::pla());
    const auto risks = examineLayers(job, grid, context, 0, int(job.layers.size()));
    std::vector<RiskKind> onSecondFirstLayer;
    for (const auto& risk : risks) {
        if (risk.layerRange.lower == 10) {
            onSecondFirstLayer.push_back(risk.kind);
        }
    }
    // The stray dot is a first-layer adhesion risk, not an overhang or an island; the short
    // layer and the seam far from the other object's are not risks on the bed.
    EXPECT_EQ(onSecondFirstLayer, std::vector<RiskKind>{RiskKind::bedAdhesion});
    EXPECT_TRUE(risksOf(job, 11, RiskKind::overhang).empty());
    EXPECT_TRUE(risksOf(job, 11, RiskKind::island).empty());

    // The engine walks the same way.
    AnalysisEngine engine;
    const auto report = engine.report(std::make_shared<const PrintJob>(job), MaterialProfile::pla());
    for (const auto& risk : report.risks) {
        if (risk.layerRange.lower <= 10 && risk.layerRange.upper >= 10) {
            EXPECT_EQ(risk.kind, RiskKind::bedAdhesion) << toString(risk.kind);
        }
    }
}

// Layers on the bed after the first take no part in the statistics, as the first takes none:
// a slow first layer of a second object is no speed drop, and the others keep their figures.
TEST(LayerSupport, StatisticsLeaveTheLayersOnTheBedOut)
{
    const float z = 0.2f;
    auto layerAt = [&](double height, float feedrate) {
        auto segments = block(5, 5, 10, 10, z);
        for (auto& s : segments) {
            s.feedrate = feedrate;
        }
        return makeLayer(0, height, segments);
    };
    std::vector<Layer> layers;
    for (int i = 0; i < 8; ++i) {
        layers.push_back(layerAt(0.2 * (i + 1), i == 0 ? 600.0f : 3000.0f));
    }
    for (int i = 0; i < 8; ++i) {
        layers.push_back(layerAt(0.2 * (i + 1), i == 0 ? 600.0f : (i == 5 ? 900.0f : 3000.0f)));
    }
    auto job = jobOf(layers);
    for (std::size_t i = 9; i < job.layers.size(); ++i) {
        job.layers[i].startTime += Seconds{200.0}; // a long first layer too
    }
    job.estimatedDuration += Seconds{200.0};
    const StatisticalDetector detector(PrintAnalysis::Options{});
    const auto risks = detector.examine(job, contextFor(MaterialProfile::pla()));
    ASSERT_EQ(risks.size(), 1u);
    EXPECT_EQ(risks[0].kind, RiskKind::speedDrop);
    EXPECT_EQ(risks[0].layerRange, (LayerRange{13, 13}));
    EXPECT_DOUBLE_EQ(risks[0].measure, 15.0);
    EXPECT_DOUBLE_EQ(risks[0].threshold, 50.0);
}

// A segment whose ends both rest on the layer below spans its gap as a bridge, whatever the
// slicer typed: it and what lies beside it are no overhang, at any length (the bridge detector
// judges its length). A patch that touches the layer below on both sides of a gap within the
// bridge length is held too, though its strokes end short of the edges. A cantilever and a wall
// along the edge of the layer below are overhangs.
TEST(OverhangDetector, BridgesAnchoredAtBothEndsAreNoOverhang)
{
    const auto grid = testGrid(700, 300);
    LayerBitmap pillars(grid);
    for (int y = 50; y < 150; ++y) {
        pillars.fillRow(y, 20, 100);  // 2 … 10 mm
        pillars.fillRow(y, 340, 420); // 34 … 42 mm: a 24 mm gap
        pillars.fillRow(y, 500, 520); // 50 … 52 mm
        pillars.fillRow(y, 660, 700); // 66 … 70 mm: gaps of about 8 and 14 mm
    }
    auto deck = [](float from, float to, float y0, float y1, SegmentKind kind) {
        std::vector<Segment> segments;
        for (float y = y0; y <= y1; y += 0.45f) {
            segments.push_back(segment({from, y}, {to, y}, kind, 1200, 0.45f, 7));
        }
        return segments;
    };
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        double maximumBridgeLength;
        bool overhangs;
    };
    const Case cases[] = {
        {"a bridge between two pillars", deck(5, 39, 5.5f, 14.5f, SegmentKind::bridge), 30, false},
        {"walls end on the pillar's edge, within the margin",
         deck(10.2f, 33.8f, 5.5f, 14.5f, SegmentKind::perimeterOuter), 30, false},
        {"the same as infill", deck(5, 39, 5.5f, 14.5f, SegmentKind::infill), 30, false},
        {"a cantilever off one pillar", deck(5, 25, 5.5f, 14.5f, SegmentKind::bridge), 30, true},
        {"gaps within the bridge length", deck(40, 68, 5.5f, 14.5f, SegmentKind::bridge), 14, false},
        {"a typed bridge longer than the bridge length", deck(40, 68, 5.5f, 14.5f, SegmentKind::bridge), 13, false},
        {"infill over a gap longer than the bridge length", deck(40, 68, 5.5f, 14.5f, SegmentKind::infill), 13, false},
        {"strokes ending beyond the margin, the patch touching both pillars",
         deck(10.35f, 33.65f, 5.5f, 14.5f, SegmentKind::bridge), 30, false},
        {"the same patch over a gap longer than the bridge length",
         deck(10.35f, 33.65f, 5.5f, 14.5f, SegmentKind::bridge), 20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExaminedLayer examined;
        examined.grid = grid;
        examined.index = 90;
        examined.layer = makeLayer(90, 18.2, c.segments);
        examined.structure = LayerBitmap(c.segments, grid, paintsStructure);
        examined.base = pillars;
        auto profile = MaterialProfile::pla();
        profile.maximumBridgeLength = c.maximumBridgeLength;
        const auto risks = OverhangDetector{}.examine(examined.view(), contextFor(profile));
        EXPECT_EQ(!risks.empty(), c.overhangs);
    }

    // A wall that runs along the edge of the layer below, 0.4 mm beyond it: its ends and all
    // of it lie within the margin, it crosses no gap, and it keeps its warning.
    ExaminedLayer slope;
    slope.grid = grid;
    slope.layer =
        makeLayer(9, 2.0, {segment({2, 15.175f}, {10, 15.175f}, SegmentKind::perimeterOuter, 1800, 0.45f, 3)});
    slope.structure = LayerBitmap(slope.layer.segments.span(), grid, paintsStructure);
    slope.base = LayerBitmap(grid);
    for (int y = 50; y < 150; ++y) {
        slope.base->fillRow(y, 20, 100);
    }
    EXPECT_FALSE(OverhangDetector::spansAnchoredGap(slope.layer.segments[0], slope.base->dilated(2), 30.0));
    const auto risks = OverhangDetector{}.examine(slope.view(), contextFor(MaterialProfile::pla()));
    ASSERT_EQ(risks.size(), 1u);
    EXPECT_EQ(risks[0].severity, Severity::warning);
}

TEST(OverhangDetector, OnlyLayersOffTheBedOverhang)
{
    const auto grid = testGrid(400, 400);
    ExaminedLayer examined;
    examined.grid = grid;
    examined.index = 40;
    examined.layer = makeLayer(40, 0.2, block(5, 5, 30, 10, 0.2f));
    examined.structure = LayerBitmap(examined.layer.segments.span(), grid, paintsStructure);
    examined.base = LayerBitmap(grid);
    EXPECT_FALSE(OverhangDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla())).empty());
    examined.standsOnBed = true;
    EXPECT_TRUE(OverhangDetector{}.examine(examined.view(), contextFor(MaterialProfile::pla())).empty());
}

TEST(LayerBitmap, UnionsCoverageAndPointsOnCellEdges)
{
    const auto grid = testGrid(128, 4);
    LayerBitmap a(grid);
    LayerBitmap b(grid);
    a.fillRow(1, 0, 70);
    b.fillRow(1, 60, 128);
    b.fillRow(2, 5, 6);
    LayerBitmap united(grid);
    united.assignUnion(a, b);
    LayerBitmap expected = a;
    expected.unite(b);
    EXPECT_EQ(united, expected);
    EXPECT_EQ(united.pixelCount(), 129);
    EXPECT_TRUE(a.isCoveredBy(united));
    EXPECT_TRUE(b.isCoveredBy(united));
    EXPECT_FALSE(united.isCoveredBy(a));
    EXPECT_TRUE(LayerBitmap(grid).isCoveredBy(a));

    LayerBitmap cell(grid);
    cell.fillRow(2, 10, 11); // covers 1.0 … 1.1 by 0.2 … 0.3 mm
    struct Case {
        const char* name;
        glm::vec2 point;
        bool touches;
    };
    const Case cases[] = {
        {"inside", {1.05f, 0.25f}, true},
        {"on the right edge", {1.1f, 0.25f}, true},
        {"on the lower left corner", {1.0f, 0.2f}, true},
        {"just beyond the edge", {1.102f, 0.25f}, false},
        {"not finite", {std::numeric_limits<float>::quiet_NaN(), 0.25f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cell.touches(c.point), c.touches);
    }
}
