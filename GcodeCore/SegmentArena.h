#pragma once

#include "GcodeCore/Segment.h"
#include "GcodeCore/SegmentList.h"

#include <cstddef>
#include <future>
#include <memory>
#include <new>

namespace stratavue {

// Writes the segments of one read front to back into large blocks of memory (asking the
// system for huge pages, which makes fresh memory far cheaper to supply) and hands each
// closed run out as a SegmentList sharing its block: no allocation per segment or per layer.
class SegmentArena {
public:
    // Blocks start at 2 MB and double up to 32 MB; a run outgrowing a block moves whole.
    static constexpr std::size_t firstBlockSegments = (std::size_t(2) << 20) / sizeof(Segment);
    static constexpr std::size_t defaultLargestBlockSegments = (std::size_t(32) << 20) / sizeof(Segment);

    // `largestBlockSegments` bounds the size of a block (at least 1), unless one run needs more.
    explicit SegmentArena(std::size_t largestBlockSegments = defaultLargestBlockSegments);

    // The read is expected to write about this many segments in all: its blocks start larger, and
    // while more are to come than the blocks hold, the next block is made and its pages brought in on
    // a thread of its own as this one fills, so that the kernel's zeroing of fresh memory is not the
    // reading thread's wait.
    void expectSegments(std::size_t count);

    // Appends a segment to the open run.
    void push(const Segment& segment)
    {
        if (cursor_ == limit_) {
            grow();
        }
        ::new (static_cast<void*>(cursor_)) Segment(segment);
        ++cursor_;
    }
    // Segments in the open run.
    std::size_t runSize() const { return std::size_t(cursor_ - runBegin_); }
    // Closes the open run into a list sharing its block; the next run starts after it.
    SegmentList takeRun();
    // Drops the open run; its space is written again.
    void discardRun() { cursor_ = runBegin_; }
    // Keeps every second segment of the open run (the first, the third …), in order.
    void thinRun()
    {
        Segment* kept = runBegin_;
        for (const Segment* segment = runBegin_; segment < cursor_; segment += 2) {
            *kept++ = *segment;
        }
        cursor_ = kept;
    }

private:
    class Block;

    void grow();
    // A block of at least `capacity` segments: the one made ahead when it holds them, else a new one.
    std::shared_ptr<Block> nextBlock(std::size_t capacity);
    // Starts making the block after the current one, when the expected segments need it.
    void makeNextAhead();

    std::shared_ptr<Block> block_;
    std::future<std::shared_ptr<Block>> ahead_; // the next block, being made on a thread of its own
    Segment* runBegin_ = nullptr;
    Segment* cursor_ = nullptr;
    Segment* limit_ = nullptr;
    std::size_t largestBlockSegments_;
    std::size_t nextBlockSegments_;
    std::size_t expectedSegments_ = 0;
    std::size_t blockedSegments_ = 0; // the capacity of every block taken so far
};

} // namespace stratavue
