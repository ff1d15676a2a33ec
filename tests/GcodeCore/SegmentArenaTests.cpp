/*
 * Follows segments from being pushed one at a time, through closed runs or layers, to the
 * SegmentList that hands them out. Each segment carries a distinct source line, so comparing line
 * numbers shows a lost, repeated or misplaced segment. The arena tests use blocks of four segments
 * so that runs meet block ends early, and the accumulator test does the same one level up with
 * layers. The last tests cover the list itself: sharing, equality, and a layer that outlives its
 * job.
 */
#include "GcodeCore/LayerAccumulator.h"
#include "GcodeCore/SegmentArena.h"
#include "GcodeCore/SegmentList.h"
#include "tests/support/JobFactory.h"

#include "GcodeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace stratavue;
using stratavue::testing::parseText;

namespace {

// Gives segment n the span from X n to X n + 1 and the source line n, so each is distinct and
// linesOf can read its identity back.
Segment numbered(int line)
{
    return test::moveBetween({float(line), 0.0f, 0.2f}, {float(line) + 1.0f, 0.0f, 0.2f}, SegmentKind::infill, 0.0f,
                             0.1f, line);
}

std::vector<int> linesOf(const SegmentList& list)
{
    std::vector<int> lines;
    for (const auto& segment : list) {
        lines.push_back(segment.sourceLine);
    }
    return lines;
}

} // namespace

TEST(SegmentArena, RunsKeepTheirSegmentsAcrossBlocks)
{
    // Blocks of four segments: runs that fill a block exactly, run past its end, or need
    // more than a whole block, each still come out contiguous and in order.
    struct Case {
        const char* name;
        std::vector<int> runSizes;
    };
    // With four segments to a block, sizes 3, 3, 2 leave one free place after the first run, so
    // the second reaches the block's end after one segment. Size 11 cannot fit in any single block
    // of four.
    const std::vector<Case> cases{
        {"runs within blocks", {2, 2, 1}},
        {"a run that spans two blocks", {3, 3, 2}},
        {"a run longer than a block", {1, 11, 4, 9}},
        {"an empty run between others", {3, 0, 5}},
    };
    // Expecting more segments than the blocks hold has each next block made ahead on a thread of its
    // own: the runs come out the same.
    for (const std::size_t expectedSegments : {std::size_t(0), std::size_t(64)}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (expectedSegments > 0 ? ", blocks made ahead" : ""));
            SegmentArena arena(4);
            arena.expectSegments(expectedSegments);
            std::vector<SegmentList> runs;
            std::vector<std::vector<int>> expected;
            int line = 1;
            for (const int size : c.runSizes) {
                // Added even for a run of size 0, so that expected[i] and runs[i] keep speaking of
                // the same run.
                expected.emplace_back();
                for (int i = 0; i < size; ++i) {
                    arena.push(numbered(line));
                    expected.back().push_back(line++);
                }
                // runSize counts the open run alone; taking the run sets it back to 0, although
                // earlier segments still live in the arena.
                EXPECT_EQ(arena.runSize(), std::size_t(size));
                runs.push_back(arena.takeRun());
                EXPECT_EQ(arena.runSize(), 0u);
            }
            // Compared only after the last run is taken, so a later push that overwrote an earlier
            // run would show here.
            for (std::size_t i = 0; i < runs.size(); ++i) {
                EXPECT_EQ(linesOf(runs[i]), expected[i]) << "run " << i;
                EXPECT_EQ(runs[i].empty(), expected[i].empty());
            }
        }
    }
}

TEST(SegmentArena, DiscardedRunIsWrittenAgain)
{
    SegmentArena arena(4);
    arena.push(numbered(1));
    const auto kept = arena.takeRun();
    arena.push(numbered(2));
    arena.push(numbered(3));
    // Drops segments 2 and 3 but leaves the run taken before them alone; the next run then starts
    // with segment 4.
    arena.discardRun();
    arena.push(numbered(4));
    const auto next = arena.takeRun();
    EXPECT_EQ(linesOf(kept), std::vector<int>{1});
    EXPECT_EQ(linesOf(next), std::vector<int>{4});
}

TEST(LayerAccumulator, LayerSpanningTwoBlocksStaysWhole)
{
    // Three segments and then four make seven, more than the 5 given here, so the second layer
    // does not fit behind the first.
    LayerAccumulator accumulator(5);
    for (int i = 0; i < 3; ++i) {
        accumulator.append(numbered(i + 1), Seconds{0.0}, 0.2, 0.0);
    }
    accumulator.applyLayerMarker(Seconds{1.0}, 0.4);
    for (int i = 0; i < 4; ++i) {
        Segment segment = numbered(10 + i);
        // numbered places its segments at Z 0.2; both ends are raised so that the move lies flat
        // in the second layer.
        segment.from.z = segment.to.z = 0.4f;
        accumulator.append(segment, Seconds{1.0}, 0.4, 0.0);
    }
    accumulator.closeLayer(Seconds{2.0});
    const auto layers = accumulator.takeLayers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(linesOf(layers[0].segments), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(linesOf(layers[1].segments), (std::vector<int>{10, 11, 12, 13}));
    EXPECT_FALSE(layers[0].segments.sharesStorageWith(layers[1].segments));
}

TEST(SegmentList, CopiesShareOneRangeAndEqualListsCompareEqual)
{
    const SegmentList list{numbered(1), numbered(2)};
    const SegmentList copy = list;
    const SegmentList separate{numbered(1), numbered(2)};
    EXPECT_TRUE(copy.sharesStorageWith(list));
    EXPECT_EQ(copy.data(), list.data());
    EXPECT_FALSE(separate.sharesStorageWith(list));
    // Equality goes by the segments, not by the storage: these two lists were built apart and
    // still compare equal.
    EXPECT_EQ(separate, list);
    EXPECT_NE(SegmentList{numbered(1)}, list);
    // Two empty lists count as sharing storage, however each came to be empty.
    EXPECT_TRUE(SegmentList().sharesStorageWith(SegmentList(std::vector<Segment>{})));
    EXPECT_TRUE(SegmentList().empty());
    EXPECT_EQ(list.front().sourceLine, 1);
    EXPECT_EQ(list.back().sourceLine, 2);
    EXPECT_EQ(list[1].sourceLine, 2);
}

TEST(SegmentList, LayerOutlivingItsJobKeepsItsSegments)
{
    const std::string text = ";LAYER_CHANGE\n;Z:0.2\nG1 Z0.2 F600\nG1 X1 E1\nG1 X2 E2\n"
                             ";LAYER_CHANGE\n;Z:0.4\nG1 Z0.4\nG1 X3 E3\nG1 X4 E4\n";
    // Declared outside the inner scope, so the layer copied into it is still there once the job is
    // destroyed.
    std::optional<Layer> kept;
    std::vector<Segment> expected;
    {
        auto job = std::make_unique<PrintJob>(parseText(text));
        ASSERT_EQ(job->layers.size(), 2u);
        kept = job->layers[1];
        // Copies the segments by value, so the expected values do not lean on the memory under
        // test.
        expected.assign(job->layers[1].segments.begin(), job->layers[1].segments.end());
        ASSERT_FALSE(expected.empty());
    }
    // The job and its other layers are gone; the kept layer still owns its range.
    ASSERT_EQ(kept->segments.size(), expected.size());
    EXPECT_TRUE(std::equal(kept->segments.begin(), kept->segments.end(), expected.begin()));
    EXPECT_FLOAT_EQ(kept->segments.back().to.x, 4.0f);
}
