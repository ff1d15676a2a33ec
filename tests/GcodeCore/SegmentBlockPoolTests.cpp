/*
 * Checks how freed segment memory is kept and handed out again, first on pools of the test's own
 * and then on the pool shared by the process. Blocks go in with give and come out with take, and
 * keptBytes counts only what lies in the pool at that moment. The last test parses the same text
 * twice and expects the second job's segments at the first one's address.
 */
#include "GcodeCore/HugePages.h"
#include "GcodeCore/SegmentBlockPool.h"
#include "tests/support/JobFactory.h"

#include "GcodeTestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

using namespace stratavue;

namespace {

constexpr std::size_t mebibyte = std::size_t(1) << 20;

// Whoever calls this owns the block until it is given to a pool.
SegmentBlockPool::Block allocated(std::size_t bytes) { return {allocateAligned(hugePageBytes, bytes), bytes}; }

} // namespace

TEST(SegmentBlockPool, GivesBackTheSmallestKeptBlockUpToTwiceTheNeed)
{
    struct Case {
        const char* name;
        std::size_t wanted;
        std::size_t takenBytes; // 0: none fits
    };
    // The pool holds 2, 4 and 16 MiB. A need of 8 may take the 16, exactly twice as much; a need
    // of 6 finds 4 too small and 16 above its limit of 12, so it gets nothing.
    const std::vector<Case> cases{
        {"the same size", 4 * mebibyte, 4 * mebibyte},
        {"the smallest that holds it", 3 * mebibyte, 4 * mebibyte},
        {"twice the need at most", 8 * mebibyte, 16 * mebibyte},
        {"none more than twice as big", 6 * mebibyte, 0},
        {"none big enough", 32 * mebibyte, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegmentBlockPool pool;
        for (const std::size_t bytes : {2 * mebibyte, 4 * mebibyte, 16 * mebibyte}) {
            pool.give(allocated(bytes));
        }
        const SegmentBlockPool::Block taken = pool.take(c.wanted);
        EXPECT_EQ(taken.bytes, c.takenBytes);
        EXPECT_EQ(taken.address != nullptr, c.takenBytes != 0);
        EXPECT_EQ(pool.keptBytes(), 22 * mebibyte - c.takenBytes);
        // Returns the block to the pool's ownership; in the cases where none fits, give receives a
        // block with a null address.
        pool.give(taken);
    }
}

TEST(SegmentBlockPool, KeepsNoMoreThanItsLimitAndTheKeptMemoryIsWrittenAgain)
{
    // The first 4 MiB fit under the limit of 6; a second 4 would make 8.
    SegmentBlockPool pool(6 * mebibyte);
    const SegmentBlockPool::Block first = allocated(4 * mebibyte);
    std::memset(first.address, 0x5a, first.bytes);
    pool.give(first);
    pool.give(allocated(4 * mebibyte)); // past the limit: freed at once
    EXPECT_EQ(pool.keptBytes(), 4 * mebibyte);

    const SegmentBlockPool::Block again = pool.take(4 * mebibyte);
    EXPECT_EQ(again.address, first.address);
    // The only kept block is already out, so a second request finds nothing.
    EXPECT_EQ(pool.take(4 * mebibyte).address, nullptr);
    // Whatever the system did with the pages meanwhile, they take new contents.
    std::memset(again.address, 0x11, again.bytes);
    EXPECT_EQ(static_cast<const unsigned char*>(again.address)[again.bytes - 1], 0x11);
    pool.give(again);
}

TEST(SegmentBlockPool, ASecondReadOfTheProcessWritesIntoTheFirstOnesMemory)
{
    std::string text = ";LAYER_CHANGE\n;Z:0.2\nG1 Z0.2 F600\n";
    for (int i = 0; i < 2000; ++i) {
        text += "G1 X" + std::to_string(i % 100) + " Y" + std::to_string(i / 100) + " E" + std::to_string(i) + "\n";
    }
    const auto& pool = SegmentBlockPool::shared();
    // Kept only to compare addresses; it is not read through after the first job is gone.
    const Segment* firstSegments = nullptr;
    {
        const PrintJob first = stratavue::testing::parseText(text);
        firstSegments = first.layers.front().segments.data();
    }
    const std::size_t keptAfterFirst = pool->keptBytes();
    EXPECT_GE(keptAfterFirst, hugePageBytes);
    const PrintJob second = stratavue::testing::parseText(text);
    EXPECT_EQ(second.layers.front().segments.data(), firstSegments);
    // Memory the living second job holds is no longer counted as kept.
    EXPECT_LT(pool->keptBytes(), keptAfterFirst);
}
