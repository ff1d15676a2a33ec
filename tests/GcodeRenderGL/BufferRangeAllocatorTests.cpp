/*
 * Checks an allocator that hands out offsets within a fixed number of units, taking the first free
 * range that is large enough. Callers give back both offset and size, and freed neighbours must
 * join into larger ranges.
 */
#include "GcodeRender/GL/BufferRangeAllocator.h"

#include <gtest/gtest.h>

namespace stratavue {
namespace {

TEST(BufferRangeAllocator, AllocatesFirstFitAndRefusesWhatDoesNotFit)
{
    BufferRangeAllocator allocator(100);
    EXPECT_EQ(allocator.allocate(30), 0u);
    EXPECT_EQ(allocator.allocate(50), 30u);
    // 80 units are taken, so 21 do not fit. The refusal uses up nothing, as the last 20 are still
    // granted next.
    EXPECT_EQ(allocator.allocate(21), std::nullopt);
    EXPECT_EQ(allocator.allocate(20), 80u);
    EXPECT_EQ(allocator.freeUnits(), 0u);
    EXPECT_EQ(allocator.allocate(0), 0u);
}

TEST(BufferRangeAllocator, ReleasedRangesMergeWithTheirNeighbours)
{
    struct Case {
        const char* name;
        int order[3];
    };
    // In the last order, the middle range has to merge with free space on both sides at once.
    const Case cases[] = {{"left to right", {0, 1, 2}}, {"right to left", {2, 1, 0}}, {"middle last", {0, 2, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BufferRangeAllocator allocator(90);
        const std::size_t offsets[3] = {*allocator.allocate(30), *allocator.allocate(30), *allocator.allocate(30)};
        for (int i : c.order) {
            allocator.release(offsets[i], 30);
        }
        EXPECT_EQ(allocator.freeUnits(), 90u);
        EXPECT_EQ(allocator.largestFreeRange(), 90u);
        EXPECT_EQ(allocator.allocate(90), 0u);
    }
}

TEST(BufferRangeAllocator, AHoleIsReusedByASmallerRange)
{
    BufferRangeAllocator allocator(100);
    const auto a = allocator.allocate(40);
    const auto b = allocator.allocate(40);
    ASSERT_TRUE(a && b);
    allocator.release(*a, 40);
    EXPECT_EQ(allocator.allocate(25), 0u);
    // The hole has 15 units left, from 25 to 40, so 20 units go to the tail at 80.
    EXPECT_EQ(allocator.allocate(20), 80u);
    EXPECT_EQ(allocator.allocate(15), 25u);
    EXPECT_EQ(allocator.largestFreeRange(), 0u);
}

} // namespace
} // namespace stratavue
