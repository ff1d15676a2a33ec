#include "GcodeCore/SegmentArena.h"

#include "GcodeCore/HugePages.h"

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

// Memory for `capacity` segments from the heap (so a later read reuses what an earlier job
// gave back); blocks of 2 MB and more sit on 2 MB boundaries and ask for huge pages.
class SegmentArena::Block {
public:
    explicit Block(std::size_t capacity) : capacity_(capacity)
    {
        const std::size_t page = pageBytes();
        const std::size_t wanted = roundUp(capacity * sizeof(Segment), page);
        const bool huge = wanted >= hugePageBytes;
        const std::size_t bytes = huge ? roundUp(wanted, hugePageBytes) : wanted;
        address_ = static_cast<std::byte*>(allocateAligned(huge ? hugePageBytes : page, bytes));
        if (address_ == nullptr) {
            throw std::bad_alloc();
        }
        if (huge) {
            adviseHugePages(address_, bytes);
        }
    }
    ~Block() { freeAligned(address_); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    Segment* data() const { return reinterpret_cast<Segment*>(address_); }
    std::size_t capacity() const { return capacity_; }

    // Returns the whole pages inside [first, last) to the system; they read as zeros after.
    void release(const Segment* first, const Segment* last) const { releasePages(first, last); }

private:
    std::byte* address_ = nullptr;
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

void SegmentArena::grow()
{
    const std::size_t run = runSize();
    const std::size_t capacity = std::max(nextBlockSegments_, 2 * run);
    nextBlockSegments_ = std::min(2 * nextBlockSegments_, largestBlockSegments_);
    auto block = std::make_shared<Block>(capacity);
    if (run > 0) {
        // The open run stays contiguous: it moves whole, and the pages it leaves go back.
        std::memcpy(static_cast<void*>(block->data()), runBegin_, run * sizeof(Segment));
        block_->release(runBegin_, cursor_);
    }
    block_ = std::move(block);
    runBegin_ = block_->data();
    cursor_ = runBegin_ + run;
    limit_ = runBegin_ + block_->capacity();
}

} // namespace stratavue
