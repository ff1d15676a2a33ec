#pragma once

#include <cstddef>
#include <map>
#include <optional>

namespace stratavue {

// First-fit suballocation of ranges of one big buffer; units are the caller's (vertices, indices).
class BufferRangeAllocator {
public:
    explicit BufferRangeAllocator(std::size_t capacity);

    // The offset of a free range of `size` units, or none when no free range is large enough.
    // A size of 0 takes no space and yields offset 0.
    std::optional<std::size_t> allocate(std::size_t size);
    // Gives back a range returned by allocate; neighbouring free ranges merge.
    void release(std::size_t offset, std::size_t size);

    std::size_t capacity() const { return capacity_; }
    std::size_t freeUnits() const { return freeUnits_; }
    std::size_t largestFreeRange() const;

private:
    std::size_t capacity_;
    std::size_t freeUnits_;
    std::map<std::size_t, std::size_t> free_; // offset → size, never touching each other
};

} // namespace stratavue
