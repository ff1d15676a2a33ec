/*
 * Checks how a layer's segments are grouped into coloured runs and how those runs are cut down to
 * a playback fraction. Most tests follow one path: build a mesh from a few segments, lay it out
 * for a context of mode, filter and cut, then compare the runs, the written indices or the parts
 * with values worked out by hand. Runs count segments but their offsets count indices, so an
 * offset grows by 6 per ribbon segment and 24 per prism segment. The rest call the static steps
 * directly: merging runs, choosing a colour key and turning a key into a colour.
 */
#include "GcodeRender/ColorRamp.h"
#include "GcodeRender/LayerPartitioner.h"

#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace stratavue;
using stratavue::test::segment;

namespace {

using PartitionRun = LayerPartitioner::Run;

// Builds the mesh whose drawing order the layout refers to. The builder's result is an optional
// that is dereferenced unchecked, so at least one segment must have a length; a list of degenerate
// segments alone gives no mesh.
LayerMeshBuilder::Built build(const std::vector<Segment>& segments, RenderQuality quality = RenderQuality::ribbon)
{
    // The last two arguments are the layer height and the filament's cross-section: π · 0.875² =
    // 2.40528 for a diameter of 1.75.
    return *LayerMeshBuilder{quality, 0.2f, 2.4052818f}.build(segments);
}

// The indices a layout of `context` covers, as a renderer has them written.
std::vector<std::uint32_t> indicesOf(const LayerMeshBuilder::Built& built, const std::vector<Segment>& segments,
                                     const LayerPartitioner::Context& context)
{
    // Sized for the whole layer, not just what passes the filter and cut. The vector starts
    // zeroed, so entries past the visible segments stay 0.
    std::vector<std::uint32_t> indices(built.indexCount());
    LayerPartitioner::writeIndices(segments, built.quality, context.filter, context.cut, indices);
    return indices;
}

// Makes adjoining runs by hand, without a mesh, so that merging can be tested on any lengths.
// Counts 3, 5, 5 at six indices each give offsets 0, 18 and 48. The colours come from a table of
// six, so runs six apart share one.
std::vector<PartitionRun> runsOf(const std::vector<std::int64_t>& counts, int indicesPer = 6)
{
    std::vector<PartitionRun> runs;
    std::int64_t offset = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        runs.push_back(PartitionRun{ColorRamp::categorical(std::int64_t(i)), offset, counts[i]});
        offset += counts[i] * indicesPer;
    }
    return runs;
}

} // namespace

// A run holds neighbouring segments of one colour. The two filament-coloured segments stay
// separate runs because the travel lies between them; joining them would change the drawing order.
TEST(LayerPartitioner, FilamentModeSplitsTravels)
{
    const std::vector<Segment> segments{segment({0, 0, 0}, {1, 0, 0}),
                                        segment({1, 0, 0}, {2, 0, 0}, SegmentKind::travel, 6000, 0),
                                        segment({2, 0, 0}, {3, 0, 0}, SegmentKind::infill)};
    auto built = build(segments);
    LayerPartitioner::Context context;
    // The default filter leaves travels out, so the bit has to be added for the middle segment to
    // be drawn at all.
    context.filter = SegmentFilter::defaultFilter() | SegmentFilter{SegmentFilter::travels};
    const auto layout = LayerPartitioner{RenderQuality::ribbon}.layout(built, segments, context);
    const SegmentPalette& palette = SegmentPalette::defaultPalette();
    // Each entry is colour, index offset, segment count. One ribbon segment takes six indices,
    // hence offsets 0, 6 and 12 with counts of 1.
    EXPECT_EQ(layout.runs, (std::vector<PartitionRun>{{palette.filamentColor, 0, 1},
                                                      {palette.color(SegmentKind::travel), 6, 1},
                                                      {palette.filamentColor, 12, 1}}));
    EXPECT_FLOAT_EQ(layout.runs[1].color.alpha, 0.35f);
    EXPECT_EQ(layout.visibleSegmentCount, 3);
    EXPECT_EQ(layout.bounds, built.bounds);
    // Each ribbon segment is a quad of four vertices drawn as triangles 0-1-2 and 0-2-3. The next
    // segment repeats the pattern with 4 added to every index.
    EXPECT_EQ(indicesOf(built, segments, context),
              (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11}));
}

// A layout with nothing visible must still be usable: no runs, a count of zero and no parts for
// any of the fractions tried, including one above 1.
TEST(LayerPartitioner, FilterThatExcludesEverything)
{
    const std::vector<Segment> segments{segment({0, 0, 0}, {1, 0, 0}), segment({1, 0, 0}, {2, 0, 0})};
    auto built = build(segments);
    LayerPartitioner::Context context;
    // The plate bit matches no segment kind, so both segments are filtered out although the filter
    // itself is not empty.
    context.filter = SegmentFilter{SegmentFilter::plate};
    const LayerPartitioner partitioner{RenderQuality::ribbon};
    const auto layout = partitioner.layout(built, segments, context);
    EXPECT_TRUE(layout.runs.empty());
    EXPECT_EQ(layout.visibleSegmentCount, 0);
    for (double fraction : {0.0, 0.5, 1.0, 2.0}) {
        EXPECT_TRUE(partitioner.parts(layout, fraction).parts.empty());
    }
}

// Both segments have the same colour, so they form one run of two, and the second one shows how
// the index pattern is shifted.
TEST(LayerPartitioner, PrismIndicesKeepTheirWinding)
{
    const std::vector<Segment> segments{segment({0, 0, 0}, {1, 0, 0}), segment({1, 0, 0}, {2, 0, 0})};
    auto built = build(segments, RenderQuality::prism);
    const auto layout = LayerPartitioner{RenderQuality::prism}.layout(built, segments, {});
    EXPECT_EQ(layout.runs, (std::vector<PartitionRun>{{SegmentPalette::defaultPalette().filamentColor, 0, 2}}));
    const std::vector<std::uint32_t> indices = indicesOf(built, segments, {});
    // A prism segment writes 24 indices over 8 vertices, so the second segment starts at index 24
    // and its vertices at number 8.
    const std::vector<std::uint32_t> second(indices.begin() + 24, indices.end());
    // Vertices 8 to 11 form one ring and 12 to 15 the other. Four quads join them edge by edge,
    // two triangles each, which makes 4 · 2 · 3 = 24 indices and leaves the ends open. The order
    // within each triangle decides which way it faces, so it is compared exactly.
    EXPECT_EQ(second, (std::vector<std::uint32_t>{8,  9,  13, 8,  13, 12, 9,  10, 14, 9,  14, 13,
                                                  10, 11, 15, 10, 15, 14, 11, 8,  12, 11, 12, 15}));
}

// Merging limits a layer to 96 runs by joining equal-sized groups of neighbours. The cases fit a
// group size of the run count divided by 96, rounded up: 97 runs give groups of 2, so 49 groups
// with 1 left for the last; 200 give groups of 3, so 67 groups with 2 in the last.
TEST(LayerPartitioner, MergingRuns)
{
    struct Case {
        const char* name;
        std::size_t runs;
        std::size_t merged;
        std::int64_t firstGroup;
        std::int64_t lastGroup;
    };
    const Case cases[] = {
        {"96 stay", 96, 96, 1, 1},
        {"97 become 49", 97, 49, 2, 1},
        {"200 become 67", 200, 67, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every run holds one segment here, so a merged run's segment count is also the number of
        // runs that went into it.
        const auto merged = LayerPartitioner::mergeRuns(runsOf(std::vector<std::int64_t>(c.runs, 1)));
        ASSERT_EQ(merged.size(), c.merged);
        EXPECT_EQ(merged.front().segmentCount, c.firstGroup);
        EXPECT_EQ(merged.back().segmentCount, c.lastGroup);
        for (std::size_t k = 1; k < merged.size(); ++k) {
            // Merged runs must still follow each other without gap or overlap, or some indices
            // would be drawn twice or not at all.
            EXPECT_EQ(merged[k].indexOffset, merged[k - 1].indexOffset + merged[k - 1].segmentCount * 6);
        }
    }
    // 3, 5, 5 in one group: the first of the longest runs gives the colour.
    std::vector<std::int64_t> counts(200, 1); // groups of three
    // The first group becomes 3 + 5 + 5 = 13 segments. Runs 1 and 2 tie for the longest, and the
    // earlier one has to win so that the result is repeatable.
    counts[0] = 3;
    counts[1] = 5;
    counts[2] = 5;
    const auto runs = runsOf(counts);
    const auto merged = LayerPartitioner::mergeRuns(runs);
    EXPECT_EQ(merged[0].color, runs[1].color);
    EXPECT_EQ(merged[0].segmentCount, 13);
}

// In speed mode a feed rate becomes one of twelve keys, 0 to 11, by its place in the speed range.
// Limiting the number of keys lets segments of nearly equal speed share a run.
TEST(LayerPartitioner, ColourKeys)
{
    LayerPartitioner::Context speed;
    speed.mode = ColorMode::speed;
    speed.speedRange = {1000.0f, 3000.0f};
    LayerPartitioner::Context flat = speed;
    // With equal ends the width is 0 and no place within the range can be computed, so 2500 gets
    // key 0 even though it lies above both ends.
    flat.speedRange = {2000.0f, 2000.0f};
    struct Case {
        const char* name;
        float feedrate;
        const LayerPartitioner::Context* context;
        std::int64_t key;
    };
    // 2000 lies half way through 1000 to 3000 and gives 6. The values of ±3.0e38 are finite but
    // land far outside 0 to 11 once scaled, so they have to be limited before becoming an integer.
    // An infinite feed rate gets 0, not the top key.
    const Case cases[] = {
        {"middle", 2000.0f, &speed, 6},
        {"below the range", 500.0f, &speed, 0},
        {"top of the range", 3000.0f, &speed, 11},
        {"far above the range", 3.0e38f, &speed, 11},
        {"far below the range", -3.0e38f, &speed, 0},
        {"not finite", std::numeric_limits<float>::infinity(), &speed, 0},
        {"zero-width range", 2500.0f, &flat, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            LayerPartitioner::colorKey(segment({0, 0, 0}, {1, 0, 0}, SegmentKind::infill, c.feedrate), 0, *c.context),
            c.key);
    }
    LayerPartitioner::Context tiny = speed;
    // Dividing 3.0e38 by a width of 1e-30 overflows a float to infinity. The feed rate itself is
    // finite, so the key must still be 11 and not the 0 of a feed rate that is not finite.
    tiny.speedRange = {0.0f, 1e-30f};
    EXPECT_EQ(LayerPartitioner::colorKey(segment({0, 0, 0}, {1, 0, 0}, SegmentKind::infill, 3.0e38f), 0, tiny), 11);
}

TEST(LayerPartitioner, ColoursOfKeys)
{
    LayerPartitioner::Context layer;
    layer.mode = ColorMode::layer;
    // A single layer leaves no distance between first and last, so a position of index / (count −
    // 1) would divide by zero. The start of the ramp is expected instead.
    layer.layerCount = 1;
    EXPECT_EQ(LayerPartitioner::color(0, layer), ColorRamp::viridis(0.0f));
    // The last of five layers is at 4 / (5 − 1) = 1, the end of the ramp. The key passed is 0 both
    // times: in this mode the colour comes from the context's layer index.
    layer.layerIndex = 4;
    layer.layerCount = 5;
    EXPECT_EQ(LayerPartitioner::color(0, layer), ColorRamp::viridis(1.0f));

    const std::vector<RenderColor> tools{RenderColor::fromBytes(10, 20, 30)};
    LayerPartitioner::Context tool;
    tool.mode = ColorMode::tool;
    tool.toolColors = tools;
    EXPECT_EQ(LayerPartitioner::color(0, tool), tools[0]);
    // Only tool 0 has a colour of its own. An index outside the table, on either side, falls back
    // to the categorical colours, where 1 and −1 give the same entry.
    EXPECT_EQ(LayerPartitioner::color(1, tool), RenderColor::fromRgb(0x3F8FD6));
    EXPECT_EQ(LayerPartitioner::color(-1, tool), RenderColor::fromRgb(0x3F8FD6));
    EXPECT_EQ(LayerPartitioner::color(std::numeric_limits<std::int64_t>::min(), tool),
              ColorRamp::categorical(std::numeric_limits<std::int64_t>::min()));

    LayerPartitioner::Context risk;
    risk.mode = ColorMode::risk;
    // Levels are limited to 0 to 3. This has to happen while the key is still a signed 64-bit
    // number: squeezed into an unsigned byte first, −4 would become 252 and show as the highest
    // risk.
    EXPECT_EQ(LayerPartitioner::color(-4, risk), ColorRamp::riskLevel(0));
    EXPECT_EQ(LayerPartitioner::color(300, risk), ColorRamp::riskLevel(3));

    LayerPartitioner::Context movement;
    movement.mode = ColorMode::movement;
    // In movement mode the key is the number of a segment kind, so a number that belongs to no
    // kind, such as 42, takes the colour of the unknown kind.
    EXPECT_EQ(LayerPartitioner::color(3, movement), SegmentPalette::defaultPalette().color(SegmentKind::infill));
    EXPECT_EQ(LayerPartitioner::color(42, movement), SegmentPalette::defaultPalette().color(SegmentKind::unknown));

    LayerPartitioner::Context speed;
    speed.mode = ColorMode::speed;
    EXPECT_EQ(LayerPartitioner::color(11, speed), ColorRamp::viridis(1.0f));
}

TEST(LayerPartitioner, RiskModeUsesTheSegmentIndex)
{
    // The first segment is degenerate, so drawing positions and segment indices differ.
    const std::vector<Segment> segments{segment({0, 0, 0}, {0, 0, 0}), segment({0, 0, 0}, {1, 0, 0}),
                                        segment({1, 0, 0}, {2, 0, 0})};
    auto built = build(segments);
    RiskOverlay overlay;
    // Layer 7, segment 2, level 3. Segment 0 is not drawn, so segment 2 is drawn second; looked up
    // by its drawing position, 1, it would miss the entry and both segments would share one run of
    // level 0.
    overlay.raise(7, 2, 3);
    LayerPartitioner::Context context;
    context.mode = ColorMode::risk;
    context.layerIndex = 7;
    context.riskOverlay = &overlay;
    const auto layout = LayerPartitioner{RenderQuality::ribbon}.layout(built, segments, context);
    EXPECT_EQ(layout.runs,
              (std::vector<PartitionRun>{{ColorRamp::riskLevel(0), 0, 1}, {ColorRamp::riskLevel(3), 6, 1}}));
}

// The expected counts fit a choice by midpoint: the segments' midpoints are at x = 55 and x = 50,
// and the plane is at 50. The lower side keeps just the second, the upper side keeps both, so a
// midpoint exactly on the plane belongs to either side.
TEST(LayerPartitioner, SectionCutKeepsOneSide)
{
    const std::vector<Segment> segments{segment({40, 0, 0}, {70, 0, 0}), segment({40, 0, 0}, {60, 0, 0})};
    struct Case {
        const char* name;
        bool keepsLowerSide;
        std::int64_t visible;
        std::int32_t firstDrawn;
    };
    for (const Case& c : {Case{"lower side", true, 1, 1}, Case{"upper side", false, 2, 0}}) {
        SCOPED_TRACE(c.name);
        auto built = build(segments);
        LayerPartitioner::Context context;
        context.cut = SectionCut::Resolved{SectionCut::Axis::x, 50.0f, c.keepsLowerSide};
        const auto layout = LayerPartitioner{RenderQuality::ribbon}.layout(built, segments, context);
        EXPECT_EQ(layout.visibleSegmentCount, c.visible);
        // The first index written is the first vertex of the first visible segment, four vertices
        // per ribbon. Segment 1 gives 4, which shows that cut segments are skipped in the indices
        // while the vertices keep their places.
        EXPECT_EQ(indicesOf(built, segments, context)[0], std::uint32_t(c.firstDrawn * 4));
    }
}

// A fraction becomes a number of whole segments, rounded down, which is then spent on the runs in
// order. The run where it ends is shortened and those after it get no part.
TEST(LayerPartitioner, PartsForFractions)
{
    // Seven segments in runs of 2, 3 and 2 (movement mode, alternating kinds).
    const std::vector<SegmentKind> kinds{SegmentKind::perimeterOuter, SegmentKind::perimeterOuter, SegmentKind::infill,
                                         SegmentKind::infill,         SegmentKind::infill,         SegmentKind::skirt,
                                         SegmentKind::skirt};
    std::vector<Segment> segments;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        segments.push_back(segment({float(i), 0, 0}, {float(i + 1), 0, 0}, kinds[i]));
    }
    auto built = build(segments, RenderQuality::prism);
    LayerPartitioner::Context context;
    context.mode = ColorMode::movement;
    const LayerPartitioner partitioner{RenderQuality::prism};
    const auto layout = partitioner.layout(built, segments, context);
    ASSERT_EQ(layout.runs.size(), 3u);
    struct Case {
        const char* name;
        double fraction;
        std::vector<std::int64_t> indexCounts;
    };
    // Half of seven is 3.5, so three segments: a run of 2 (48 indices) and one of the next three
    // (24). The last case adds 0.01 so that rounding cannot drop 6 / 7 · 7 below six. A fraction
    // that is not a number draws everything here, whereas the scene's showLayer takes it as zero.
    const Case cases[] = {
        {"half draws three", 0.5, {48, 24}},
        {"zero draws none", 0.0, {}},
        {"negative draws none", -0.5, {}},
        {"one draws all", 1.0, {48, 72, 48}},
        {"above one draws all", 3.0, {48, 72, 48}},
        {"not a number draws all", std::numeric_limits<double>::quiet_NaN(), {48, 72, 48}},
        {"ends inside the last run", 6.0 / 7.0 + 0.01, {48, 72, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parts = partitioner.parts(layout, c.fraction);
        ASSERT_EQ(parts.parts.size(), c.indexCounts.size());
        ASSERT_EQ(parts.colors.size(), c.indexCounts.size());
        for (std::size_t n = 0; n < parts.parts.size(); ++n) {
            EXPECT_EQ(parts.parts[n].indexCount, c.indexCounts[n]);
            // Parts only lose indices at their end, so each one still starts where its run does.
            // That is why a new fraction needs no new index buffer.
            EXPECT_EQ(parts.parts[n].indexOffset, layout.runs[n].indexOffset);
            EXPECT_EQ(parts.parts[n].materialIndex, int(n));
            EXPECT_EQ(parts.colors[n], layout.runs[n].color);
            // A shortened part keeps the bounds of the whole layout rather than bounds of what it
            // draws.
            EXPECT_EQ(parts.parts[n].bounds, layout.bounds);
        }
    }
}
