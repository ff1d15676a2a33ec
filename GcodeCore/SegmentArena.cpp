#include "GcodeCore/SegmentArena.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <type_traits>
#include <unistd.h>

namespace stratavue {

static_assert(std::is_trivially_copyable_v<Segment> && std::is_trivially_destructible_v<Segment>,
              "segments are copied and released as plain memory");

namespace {
constexpr std::size_t hugePageBytes = std::size_t(2) << 20;

std::size_t roundUp(std::size_t value, std::size_t multiple) { return (value + multiple - 1) / multiple * multiple; }
} // namespace

// One anonymous mapping holding `capacity` segments; blocks of 2 MB and more sit on 2 MB
// boundaries and ask for huge pages. Pages never written are never made resident.
class SegmentArena::Block {
public:
    explicit Block(std::size_t capacity) : capacity_(capacity)
    {
        const std::size_t pageBytes = std::size_t(::sysconf(_SC_PAGESIZE));
        const std::size_t wanted = roundUp(capacity * sizeof(Segment), pageBytes);
        const bool huge = wanted >= hugePageBytes;
        bytes_ = huge ? roundUp(wanted, hugePageBytes) : wanted;
        const std::size_t reserved = huge ? bytes_ + hugePageBytes : bytes_;
        void* mapping = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) {
            throw std::bad_alloc();
        }
        auto* start = static_cast<std::byte*>(mapping);
        if (huge) {
            // Keep the 2 MB-aligned part of the reservation and give back the rest.
            const auto address = reinterpret_cast<std::uintptr_t>(start);
            auto* aligned = start + (roundUp(address, hugePageBytes) - address);
            if (aligned > start) {
                ::munmap(start, std::size_t(aligned - start));
            }
            auto* const reservedEnd = start + reserved;
            if (aligned + bytes_ < reservedEnd) {
                ::munmap(aligned + bytes_, std::size_t(reservedEnd - (aligned + bytes_)));
            }
            start = aligned;
            ::madvise(start, bytes_, MADV_HUGEPAGE);
        }
        address_ = start;
    }
    ~Block() { ::munmap(address_, bytes_); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    Segment* data() const { return reinterpret_cast<Segment*>(address_); }
    std::size_t capacity() const { return capacity_; }

    // Returns the whole pages inside [first, last) to the system; they read as zeros after.
    void release(const Segment* first, const Segment* last) const
    {
        const std::size_t pageBytes = std::size_t(::sysconf(_SC_PAGESIZE));
        const auto from = roundUp(reinterpret_cast<std::uintptr_t>(first), pageBytes);
        const auto to = reinterpret_cast<std::uintptr_t>(last) / pageBytes * pageBytes;
        if (to > from) {
            ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
        }
    }

private:
    std::byte* address_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t capacity_ = 0;
};

SegmentArena::SegmentArena(std::size_t largestBlockSegments)
    : largestBlockSegments_(std::max<std::size_t>(largestBlockSegments, 1)),
      nextBlockSegments_(std::min(firstBlockSegments, largestBlockSegments_))
{
}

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
