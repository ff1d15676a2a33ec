#include "GcodeCore/SegmentArena.h"

#include "GcodeCore/HugePages.h"
#include "GcodeCore/SegmentBlockPool.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace stratavue {

static_assert(std::is_trivially_copyable_v<Segment> && std::is_trivially_destructible_v<Segment>,
              "segments are copied and released as plain memory");

namespace {
std::size_t roundUp(std::size_t value, std::size_t multiple) { return (value + multiple - 1) / multiple * multiple; }
} // namespace

// Memory for at least `capacity` segments, from what earlier jobs of the process gave back where it
// has a block of the size (so that a second read writes into pages it has, with no zeroing by the
// kernel), else from the heap; blocks of 2 MB and more sit on 2 MB boundaries and ask for huge pages.
// A released block goes back to the pool.
class SegmentArena::Block {
public:
    explicit Block(std::size_t capacity) : pool_(SegmentBlockPool::shared()), capacity_(capacity)
    {
        const std::size_t page = pageBytes();
        const std::size_t wanted = roundUp(capacity * sizeof(Segment), page);
        const bool huge = wanted >= hugePageBytes;
        const std::size_t bytes = huge ? roundUp(wanted, hugePageBytes) : wanted;
        memory_ = pool_->take(bytes);
        if (memory_.address == nullptr) {
            memory_ = {allocateAligned(huge ? hugePageBytes : page, bytes), bytes};
            if (memory_.address == nullptr) {
                throw std::bad_alloc();
            }
            if (huge) {
                adviseHugePages(memory_.address, bytes);
            }
        }
    }
    ~Block() { pool_->give(memory_); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    Segment* data() const { return static_cast<Segment*>(memory_.address); }
    std::size_t capacity() const { return capacity_; }

    // Returns the whole pages inside [first, last) to the system; they read as zeros after.
    void release(const Segment* first, const Segment* last) const { releasePages(first, last); }
    // Has the system supply every page now rather than at the first write of each.
    void bringIn() const { prefaultPages(memory_.address, memory_.bytes); }

private:
    std::shared_ptr<SegmentBlockPool> pool_;
    SegmentBlockPool::Block memory_;
    std::size_t capacity_ = 0;
};

SegmentArena::SegmentArena(std::size_t largestBlockSegments)
    : largestBlockSegments_(std::max<std::size_t>(largestBlockSegments, 1)),
      nextBlockSegments_(std::min(firstBlockSegments, largestBlockSegments_))
{}

SegmentList SegmentArena::takeRun()
{
    SegmentList list(block_, runBegin_, runSize());
    runBegin_ = cursor_;
    return list;
}

void SegmentArena::expectSegments(std::size_t count)
{
    expectedSegments_ = count;
    // About sixteen blocks for the whole read, within the bounds: fewer moves of a run to a bigger block.
    nextBlockSegments_ = std::clamp(count / 16, nextBlockSegments_, largestBlockSegments_);
}

std::shared_ptr<SegmentArena::Block> SegmentArena::nextBlock(std::size_t capacity)
{
    if (ahead_.valid()) {
        std::shared_ptr<Block> made = ahead_.get();
        if (made->capacity() >= capacity) {
            return made;
        }
    }
    return std::make_shared<Block>(capacity);
}

void SegmentArena::makeNextAhead()
{
    if (blockedSegments_ >= expectedSegments_) {
        return;
    }
    ahead_ = std::async(std::launch::async, [capacity = nextBlockSegments_] {
        auto block = std::make_shared<Block>(capacity);
        block->bringIn();
        return block;
    });
}

void SegmentArena::grow()
{
    const std::size_t run = runSize();
    const std::size_t capacity = std::max(nextBlockSegments_, 2 * run);
    nextBlockSegments_ = std::min(2 * nextBlockSegments_, largestBlockSegments_);
    auto block = nextBlock(capacity);
    blockedSegments_ += block->capacity();
    if (run > 0) {
        // The open run stays contiguous: it moves whole, and the pages it leaves go back.
        std::memcpy(static_cast<void*>(block->data()), runBegin_, run * sizeof(Segment));
        block_->release(runBegin_, cursor_);
    }
    block_ = std::move(block);
    runBegin_ = block_->data();
    cursor_ = runBegin_ + run;
    limit_ = runBegin_ + block_->capacity();
    makeNextAhead();
}

} // namespace stratavue
