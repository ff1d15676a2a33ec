#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace stratavue {

// Memory of the segment blocks that released jobs gave back, kept for the next read of the process:
// a file read again (a reload, a second window) writes its segments into pages it already has instead
// of taking fresh ones the kernel must zero first. A block given back is marked as lazily freeable, so
// that the system takes its pages when it runs short rather than the pool holding them against it;
// taking it back costs nothing when they are still there. Thread-safe.
class SegmentBlockPool {
public:
    // What the pool keeps at most; a block beyond it goes back to the system at once.
    static constexpr std::size_t defaultKeptBytes = std::size_t(1) << 30;

    explicit SegmentBlockPool(std::size_t keptBytes = defaultKeptBytes) : keptLimit_(keptBytes) {}
    ~SegmentBlockPool();
    SegmentBlockPool(const SegmentBlockPool&) = delete;
    SegmentBlockPool& operator=(const SegmentBlockPool&) = delete;

    // The pool of the process, which every segment arena shares: one read's blocks serve the next.
    static const std::shared_ptr<SegmentBlockPool>& shared();

    struct Block {
        void* address = nullptr;
        std::size_t bytes = 0;
    };
    // A kept block of at least `bytes` and at most twice as many (the smallest such, so that a big
    // block is not spent on a small need; of those the last given back), or none.
    Block take(std::size_t bytes);
    // Keeps a block that `allocateAligned` gave (on a boundary of at least a page), or frees it.
    void give(Block block);
    std::size_t keptBytes() const;

private:
    mutable std::mutex mutex_;
    std::vector<Block> kept_;
    std::size_t keptBytes_ = 0;
    std::size_t keptLimit_;
};

} // namespace stratavue
