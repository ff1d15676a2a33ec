/*
 * Checks the bit-packed raster that stands for a print layer, from the choice of grid through
 * painting strokes to the morphology, labelling and hole filling done on the cells. The tests
 * paint or fill cells by hand and compare exact cell counts, so they fix the rounding at stroke
 * ends and word borders as well as the general behaviour. Two coordinate systems meet here: paint
 * and contains take millimetres, while fillRow, isSet and runs take cell indices with a half-open
 * end. On the test grids a cell is 0.1 mm wide and the origin is at zero, so cell n covers 0.1n to
 * 0.1(n + 1).
 */
#include "TestSupport.h"

#include "GcodeAnalysis/ClampedCount.h"
#include "GcodeAnalysis/LayerBitmap.h"
#include "GcodeAnalysis/LayerFootprints.h"
#include "GcodeAnalysis/LayerGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Every set cell as (x, y), row-major.
std::vector<glm::ivec2> setCells(const LayerBitmap& bitmap)
{
    std::vector<glm::ivec2> cells;
    for (int y = 0; y < bitmap.grid().height; ++y) {
        for (int x = 0; x < bitmap.grid().width; ++x) {
            if (bitmap.isSet(x, y)) {
                cells.emplace_back(x, y);
            }
        }
    }
    return cells;
}

} // namespace

TEST(ClampedCount, FollowsTheOneRule)
{
    struct Case {
        const char* name;
        double value;
        std::int64_t upTo;
        std::int64_t fallback;
        std::int64_t expected;
    };
    // NaN and infinity both take the fallback, so infinity does not count as a very large value
    // and gives 7 here, not the cap of 10. The finite check therefore has to come before the cap.
    // The last row matters because the largest 64-bit integer has no exact double and rounds up to
    // 2^63; casting a double that large to an integer is undefined in C++.
    const Case cases[] = {
        {"nan gives fallback", std::nan(""), 10, 7, 7},
        {"infinity gives fallback", std::numeric_limits<double>::infinity(), 10, 7, 7},
        {"negative gives zero", -3.5, 10, 7, 0},
        {"zero gives zero", 0.0, 10, 7, 0},
        {"truncates", 4.99, 10, 7, 4},
        {"capped", 1e300, 10, 7, 10},
        {"capped at the largest integer", 1e30, std::numeric_limits<std::int64_t>::max(), 0,
         std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clampedCount(c.value, c.upTo, c.fallback), c.expected);
    }
}

TEST(LayerGrid, CoversBoundsWithMarginAndCellCap)
{
    // The margin is added on both sides, so 200 mm becomes 202 mm from -1 to 201, and 202 / 0.1
    // gives 2020 cells.
    const auto plate = LayerGrid::covering({0, 0}, {200, 200}, 0.1f, 1.0f);
    EXPECT_EQ(plate.origin, glm::vec2(-1.0f, -1.0f));
    EXPECT_FLOAT_EQ(plate.resolution, 0.1f);
    EXPECT_EQ(plate.width, 2020);
    EXPECT_EQ(plate.height, 2020);
    // A row starts on a fresh 64-bit word: 2020 / 64 is 31.6, rounded up to 32, which leaves
    // padding bits at the end of the row.
    EXPECT_EQ(plate.wordsPerRow(), 32);

    // At 0.1 mm this plate would need 10020 by 10020 cells, which is over the cap. The cell side
    // grows until the count fits: 1002 / 0.12525 is 8000 cells a side. The width is checked with
    // some slack because of float rounding.
    const auto large = LayerGrid::covering({0, 0}, {1000, 1000}, 0.1f, 1.0f);
    EXPECT_NEAR(large.resolution, 0.12525, 1e-6);
    EXPECT_LE(std::int64_t(large.width) * large.height, LayerGrid::maximumCellCount);
    EXPECT_GE(large.width, 7990);

    // A finite resolution that is too fine is raised to the lower limit of 0.01, while one that is
    // not finite is replaced by 0.1.
    EXPECT_FLOAT_EQ(LayerGrid::covering({0, 0}, {1, 1}, 0.005f, 1.0f).resolution, 0.01f);
    EXPECT_FLOAT_EQ(LayerGrid::covering({0, 0}, {1, 1}, inf, 1.0f).resolution, 0.1f);

    // Inverted infinite bounds are what a minimum and maximum search leaves when it has seen no
    // points. They give a single cell at zero rather than a grid without cells.
    const auto empty = LayerGrid::covering({inf, inf}, {-inf, -inf}, 0.1f, 1.0f);
    // The parentheses around the braces keep their commas from being read as separators between
    // the macro's arguments.
    EXPECT_EQ(empty, (LayerGrid{glm::vec2(0.0f), 0.1f, 1, 1}));

    // A stray coordinate of 1e30 must not overflow: the grid is coarsened and stays capped.
    const auto stray = LayerGrid::covering({-1e30f, 0}, {1e30f, 1e30f}, 0.1f, 1.0f);
    EXPECT_GE(stray.width, 1);
    EXPECT_GE(stray.height, 1);
    EXPECT_LE(std::int64_t(stray.width) * stray.height, LayerGrid::maximumCellCount);
}

TEST(LayerBitmap, PaintsStrokesWithSquareCaps)
{
    const auto grid = testGrid(100, 100);
    {
        LayerBitmap dot(grid);
        // A stroke of no length still paints its caps. Half the width is 0.225, so the square
        // spans 4.825 to 5.275 and takes the cells whose centres lie inside: 4.85 (cell 48) to
        // 5.25 (cell 52), five each way.
        dot.paint({5.05f, 5.05f}, {5.05f, 5.05f}, 0.45f);
        EXPECT_EQ(dot.pixelCount(), 25);
        for (int y = 48; y <= 52; ++y) {
            for (int x = 48; x <= 52; ++x) {
                EXPECT_TRUE(dot.isSet(x, y));
            }
        }
    }
    {
        LayerBitmap line(grid);
        // The caps lengthen the stroke to 0.775 … 3.225, which holds the centres of cells 8 to 31,
        // so 24 columns. Across, 4.775 … 5.225 holds only four centres, rows 48 to 51, because
        // this stroke runs along a cell edge and not through a centre: 24 × 4 = 96.
        line.paint({1, 5}, {3, 5}, 0.45f);
        EXPECT_EQ(line.pixelCount(), 96);
        const auto cells = setCells(line);
        EXPECT_EQ(cells.front(), glm::ivec2(8, 48));
        EXPECT_EQ(cells.back(), glm::ivec2(31, 51));
    }
    struct Case {
        const char* name;
        float width;
    };
    // An unusable width is replaced by 0.45 and not clamped to a limit, which is why the huge
    // width must give exactly the same cells as the reference.
    const Case fallbacks[] = {{"zero width", 0.0f}, {"huge width", 150.0f}, {"nan width", notANumber}};
    LayerBitmap reference(grid);
    reference.paint({1, 5}, {3, 5}, 0.45f);
    for (const auto& c : fallbacks) {
        SCOPED_TRACE(c.name);
        LayerBitmap line(grid);
        line.paint({1, 5}, {3, 5}, c.width);
        EXPECT_EQ(line, reference);
    }
    // Coarser cells than the line: at least one cell wide.
    LayerGrid coarse{glm::vec2(0.0f), 1.0f, 20, 20};
    LayerBitmap wide(coarse);
    // The stroke is widened to 1 mm, so with its caps it spans 2 to 9 along x and 5 to 6 along y:
    // seven cells in one row.
    wide.paint({2.5f, 5.5f}, {8.5f, 5.5f}, 0.0f);
    EXPECT_EQ(wide.pixelCount(), 7);
}

TEST(LayerBitmap, NeverOverflowsOnStrayCoordinates)
{
    const auto grid = testGrid(100, 100);
    LayerBitmap bitmap(grid);
    // Converting a float outside an integer's range is undefined in C++, so these calls cover
    // endpoints that are huge, infinite or NaN. Most of them have no expectation of their own;
    // they must simply return and leave the bitmap in a valid state.
    bitmap.paint({1e30f, 1e30f}, {-1e30f, 5.0f}, 0.45f);
    bitmap.paint({inf, 0}, {0, 0}, 0.45f);
    bitmap.paint({notANumber, 0}, {0, 0}, 0.45f);
    bitmap.paint({-5e9f, 5.0f}, {5e9f, 5.0f}, 0.45f); // crosses the grid far beyond both ends
    bitmap.fillQuad({-3e38f, -3e38f}, {3e38f, -3e38f}, {3e38f, 3e38f}, {-3e38f, 3e38f});
    // The widest possible range has to be clipped to the row before any arithmetic on its ends,
    // since even its length does not fit in 64 bits. Row 5 covers y from 0.5 to 0.6, which is
    // where the point (5.0, 0.55) is looked up below.
    bitmap.fillRow(5, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    EXPECT_FALSE(bitmap.contains({1e30f, -1e30f}));
    EXPECT_FALSE(bitmap.contains({notANumber, 1}));
    EXPECT_FALSE(bitmap.isSet(-1, 0));
    EXPECT_FALSE(bitmap.isSet(100, 0));
    EXPECT_TRUE(bitmap.contains({5.0f, 0.55f}));
    // Bits beyond the width stay clear.
    for (int y = 0; y < 100; ++y) {
        // A row of 100 cells takes two words, and the second uses only its low 36 bits (100 - 64).
        // Whole-word operations such as counting and comparing rely on the other 28 being zero.
        EXPECT_EQ(bitmap.words()[std::size_t(y) * 2 + 1] >> 36, 0u);
    }
}

TEST(LayerBitmap, RunsDilationErosionOpening)
{
    // With 70 columns a row spills six cells into a second word, so the run from 62 to 70 crosses
    // the word border at 64 and also ends at the grid's edge. It must still come back as one run.
    const auto grid = testGrid(70, 10);
    LayerBitmap bitmap(grid);
    bitmap.fillRow(2, 3, 6);
    bitmap.fillRow(2, 62, 70);
    const auto runs = bitmap.runs();
    // The fatal form stops the test here, so the indexing below cannot go out of range when the
    // count is wrong.
    ASSERT_EQ(runs.row(2).size(), 2u);
    EXPECT_EQ(runs.row(2)[0], (LayerBitmap::Run{3, 6}));
    EXPECT_EQ(runs.row(2)[1], (LayerBitmap::Run{62, 70}));
    EXPECT_TRUE(runs.row(0).empty());

    LayerBitmap single(grid);
    single.fillRow(5, 20, 21);
    // Dilation reaches the given number of cells along both axes, corners included: cell (20, 5)
    // grows to columns 18 … 22 and rows 3 … 7.
    const auto block = single.dilated(2);
    EXPECT_EQ(block.pixelCount(), 25);
    EXPECT_TRUE(block.isSet(18, 3));
    EXPECT_TRUE(block.isSet(22, 7));
    LayerBitmap corner(grid);
    corner.fillRow(0, 0, 1);
    EXPECT_EQ(corner.dilated(2).pixelCount(), 9); // clipped at the grid's edge

    LayerBitmap line(grid);
    line.fillRow(5, 10, 50);
    // Erosion by 1 keeps a cell only when the 3 × 3 block around it is set, so a line one row high
    // vanishes.
    EXPECT_TRUE(line.eroded(1).isEmpty());
    LayerBitmap bar(grid);
    // Both corners are included, unlike in fillRow: 41 columns by 3 rows make 123 cells, the count
    // used for the area below. Opening by 2 needs a 5 × 5 block to survive and leaves nothing,
    // while opening by 1 needs 3 × 3 and gives the bar back unchanged.
    setBlock(bar, 10, 3, 50, 5); // three cells wide
    EXPECT_TRUE(bar.opened(2).isEmpty());
    EXPECT_EQ(bar.opened(1), bar);
    EXPECT_EQ(bar.dilated(0), bar);
    EXPECT_EQ(bar.inverted().inverted(), bar);
    // Inversion has to leave the padding bits of the second word clear, or they would be counted
    // beyond the 700 real cells.
    EXPECT_EQ(bar.inverted().pixelCount(), 700 - bar.pixelCount());
    EXPECT_TRUE(bar.intersects(line));
    // The line ends before column 50, so it takes 40 of the 41 cells in the bar's row 5.
    EXPECT_TRUE(bar.subtracting(line).pixelCount() == bar.pixelCount() - 40);
    EXPECT_NEAR(bar.area(), 123 * 0.01, 1e-6);
}

TEST(LayerBitmap, DilationMatchesPaintingEveryRunIntoEveryRowWithinReach)
{
    // The fixed seed and the plain remainders make the cases repeat on every platform; the
    // standard's distributions may differ between libraries.
    std::mt19937 random(7);
    const auto grid = testGrid(150, 90);
    for (int round = 0; round < 20; ++round) {
        LayerBitmap bitmap(grid);
        for (int i = 0; i < 40; ++i) {
            const int y = int(random() % 90);
            const int x = int(random() % 150);
            // The length runs from 0 to 11, so some runs are empty and some start near column 149
            // and reach past the edge, where fillRow has to clip them.
            bitmap.fillRow(y, x, x + int(random() % 12));
        }
        const int r = 1 + int(random() % 6);
        LayerBitmap literal(grid);
        const auto runs = bitmap.runs();
        for (int y = 0; y < grid.height; ++y) {
            for (int s = std::max(y - r, 0); s <= std::min(y + r, grid.height - 1); ++s) {
                for (const auto& run : runs.row(s)) {
                    literal.fillRow(y, std::max(run.start - r, 0), std::min(run.end + r, grid.width));
                }
            }
        }
        // The literal version applies the definition directly: a cell is set if a set cell lies
        // within r rows and r columns of it. A faster dilation must agree with it bit for bit.
        EXPECT_EQ(bitmap.dilated(r), literal);
    }
}

TEST(LayerBitmap, ComponentsAreEightConnectedInLabelOrder)
{
    const auto grid = testGrid(30, 30);
    LayerBitmap bitmap(grid);
    bitmap.fillRow(10, 5, 6);
    bitmap.fillRow(11, 6, 7); // touches only at a corner
    bitmap.fillRow(2, 20, 25);
    bitmap.fillRow(20, 0, 3);
    // Labels follow the first cell met in row-major order, so the run in row 2 comes first
    // although it was filled third. The corners are the lowest and highest cells, both included:
    // the diagonal pair spans (5, 10) to (6, 11).
    const auto components = bitmap.components();
    ASSERT_EQ(components.size(), 3u);
    EXPECT_EQ(components[0], (LayerBitmap::Component{5, {20, 2}, {24, 2}, false}));
    EXPECT_EQ(components[1], (LayerBitmap::Component{2, {5, 10}, {6, 11}, false}));
    EXPECT_EQ(components[2], (LayerBitmap::Component{3, {0, 20}, {2, 20}, false}));

    LayerBitmap support(grid);
    support.fillRow(11, 6, 7);
    // One shared cell is enough to support a whole component: (6, 11) holds up the pair, although
    // (5, 10) has nothing under it.
    const auto supported = bitmap.components(&support);
    EXPECT_FALSE(supported[0].isSupported);
    EXPECT_TRUE(supported[1].isSupported);
    EXPECT_FALSE(supported[2].isSupported);

    // A U shape joins through its bottom even though its arms start apart.
    LayerBitmap u(grid);
    u.fillRow(1, 2, 3);
    u.fillRow(1, 8, 9);
    u.fillRow(2, 2, 3);
    u.fillRow(2, 8, 9);
    u.fillRow(3, 2, 9);
    // The two arms get separate labels in row 1 and are merged only when row 3 joins them: 2 + 2 +
    // 7 = 11 cells under one label.
    ASSERT_EQ(u.components().size(), 1u);
    EXPECT_EQ(u.components()[0].pixelCount, 11);

    // The highest cell is included, so the upper corner is its far edge: row 11 gives (11 + 1) ×
    // 0.1 = 1.2.
    const auto [lower, upper] = components[1].rect(grid.origin, grid.resolution);
    EXPECT_FLOAT_EQ(lower.x, 0.5f);
    EXPECT_FLOAT_EQ(upper.y, 1.2f);
}

TEST(LayerBitmap, FillsEnclosedHolesOnly)
{
    const auto grid = testGrid(20, 20);
    // Takes the corner cells, both included, and draws a closed outline one cell thick; the + 1
    // turns them into fillRow's half-open ends.
    auto ring = [&](int x0, int y0, int x1, int y1) {
        LayerBitmap bitmap(grid);
        bitmap.fillRow(y0, x0, x1 + 1);
        bitmap.fillRow(y1, x0, x1 + 1);
        for (int y = y0; y <= y1; ++y) {
            bitmap.fillRow(y, x0, x0 + 1);
            bitmap.fillRow(y, x1, x1 + 1);
        }
        return bitmap;
    };
    const double infinite = std::numeric_limits<double>::infinity();
    {
        const auto closed = ring(4, 4, 10, 10);
        // The outline is 7 × 7 with 25 clear cells inside, so a full fill gives 49. The argument
        // is the largest hole area to fill, and NaN acts as no limit.
        const auto filled = closed.filledHoles(infinite);
        EXPECT_EQ(filled.pixelCount(), 49);
        EXPECT_EQ(closed.filledHoles(0.2), closed);           // 25 interior cells are 0.25 mm²
        EXPECT_EQ(closed.filledHoles(0.26).pixelCount(), 49); // 0.25 mm² is 24.99 cells of (0.1f)²
        EXPECT_EQ(closed.filledHoles(std::nan("")).pixelCount(), 49);
    }
    {
        // The left side lies on column 0, so removing cell (0, 7) lets the inside reach the grid's
        // border, and whatever reaches the border counts as outside.
        auto open = ring(0, 4, 10, 10);
        LayerBitmap gap = open.subtracting([&] {
            LayerBitmap cell(grid);
            cell.fillRow(7, 0, 1); // gap in the ring on the grid border
            return cell;
        }());
        EXPECT_EQ(gap.filledHoles(infinite), gap);
    }
    {
        const auto touching = ring(3, 0, 9, 6); // the ring lies on the grid's outer row
        EXPECT_EQ(touching.filledHoles(infinite).pixelCount(), 49);
    }
    {
        // Four cells surround (10, 6) and touch only at their corners. The clear area also
        // connects diagonally, so the middle leaks out between them and is not a hole.
        LayerBitmap diamond(grid);
        diamond.fillRow(5, 10, 11);
        diamond.fillRow(6, 9, 10);
        diamond.fillRow(6, 11, 12);
        diamond.fillRow(7, 10, 11);
        EXPECT_EQ(diamond.filledHoles(infinite), diamond);
    }
}

TEST(LayerFootprints, StructureAndSupportingByKind)
{
    const auto grid = testGrid(200, 200);
    const std::vector<Segment> segments{
        segment({1, 1}, {5, 1}, SegmentKind::perimeterOuter), segment({1, 3}, {5, 3}, SegmentKind::travel),
        segment({1, 5}, {5, 5}, SegmentKind::skirt),          segment({1, 7}, {5, 7}, SegmentKind::primeTower),
        segment({1, 9}, {5, 9}, SegmentKind::support),        segment({1, 11}, {5, 11}, SegmentKind::unknown),
        segment({1, 13}, {5, 13}, SegmentKind::bridge),
    };
    // Strokes of unknown kind count as structure, while travel, skirt, prime tower and support do
    // not.
    const LayerFootprints footprints(segments, grid);
    EXPECT_TRUE(footprints.structure.contains({3, 1}));
    EXPECT_FALSE(footprints.structure.contains({3, 3}));
    EXPECT_FALSE(footprints.structure.contains({3, 5}));
    EXPECT_FALSE(footprints.structure.contains({3, 7}));
    EXPECT_FALSE(footprints.structure.contains({3, 9}));
    EXPECT_TRUE(footprints.structure.contains({3, 11}));
    EXPECT_TRUE(footprints.structure.contains({3, 13}));
    EXPECT_TRUE(footprints.supporting.contains({3, 9}));
    // Only the support stroke is left after the subtraction, which also shows that skirt, prime
    // tower and travel are absent from the supporting footprint.
    EXPECT_EQ(footprints.supporting.subtracting(footprints.structure).components().size(), 1u);

    const std::vector<Segment> noSupport{segment({1, 1}, {5, 1}, SegmentKind::infill)};
    const LayerFootprints plain(noSupport, grid);
    EXPECT_EQ(plain.structure, plain.supporting);
}

TEST(LayerBitmap, SupportBeyondItsOwnGridCountsAsClear)
{
    LayerBitmap bitmap(testGrid(100, 100));
    bitmap.fillRow(90, 80, 95);
    LayerBitmap smaller(testGrid(50, 50));
    // The last row is filled up to its last column on purpose: if the lookup clamped (80, 90) to
    // the smaller grid it would land on the set cell (49, 49) and report support.
    smaller.fillRow(49, 0, 50);
    const auto components = bitmap.components(&smaller);
    ASSERT_EQ(components.size(), 1u);
    EXPECT_FALSE(components[0].isSupported);
}

TEST(LayerBitmap, PaintsSegmentsByKindPredicate)
{
    const auto grid = testGrid(100, 100);
    const std::vector<Segment> segments{
        segment({1, 1}, {5, 1}, SegmentKind::support),
        segment({1, 3}, {5, 3}, SegmentKind::travel),
        segment({1, 5}, {5, 5}, SegmentKind::infill),
    };
    // The predicate accepts every kind, so the missing travel stroke shows that travel is skipped
    // whatever the predicate says.
    const LayerBitmap everything(segments, grid, [](SegmentKind) { return true; });
    EXPECT_TRUE(everything.contains({3, 1}));
    EXPECT_FALSE(everything.contains({3, 3})); // travel is never painted
    EXPECT_TRUE(everything.contains({3, 5}));
    const LayerBitmap supportOnly(segments, grid, [](SegmentKind kind) { return kind == SegmentKind::support; });
    EXPECT_TRUE(supportOnly.contains({3, 1}));
    EXPECT_FALSE(supportOnly.contains({3, 5}));
}

TEST(LayerBitmap, GridsWithoutCellsStayEmpty)
{
    // Zero and negative sizes both have to count as no cells. A negative width is the riskier one,
    // as it would turn into a huge size if converted to an unsigned type.
    for (const auto& grid : {LayerGrid{glm::vec2(0.0f), 0.1f, 0, 5}, LayerGrid{glm::vec2(0.0f), 0.1f, 5, 0},
                             LayerGrid{glm::vec2(0.0f), 0.1f, -3, 5}}) {
        LayerBitmap bitmap(grid);
        bitmap.paint({0.2f, 0.2f}, {0.3f, 0.3f}, 0.45f);
        bitmap.fillRow(0, 0, 3);
        EXPECT_EQ(bitmap.pixelCount(), 0);
        EXPECT_TRUE(bitmap.inverted().isEmpty());
        EXPECT_TRUE(bitmap.inverted().runs().runs.empty());
        EXPECT_TRUE(bitmap.dilated(2).components().empty());
        EXPECT_TRUE(bitmap.eroded(2).isEmpty());
        EXPECT_TRUE(bitmap.filledHoles(std::numeric_limits<double>::infinity()).isEmpty());
    }
    // A cell side of zero paints nothing rather than dividing by it.
    LayerBitmap flat(LayerGrid{glm::vec2(0.0f), 0.0f, 5, 5});
    // This grid does have 25 cells, so its emptiness comes from paint itself and not from a lack
    // of cells.
    flat.paint({0.2f, 0.2f}, {0.3f, 0.3f}, 0.45f);
    EXPECT_TRUE(flat.isEmpty());
}
