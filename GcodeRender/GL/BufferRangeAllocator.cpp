/*
 * Hands out ranges of a fixed capacity from a map of free ranges ordered by offset. Allocating
 * cuts the front off the lowest range that fits; releasing merges the range with free neighbours,
 * so no two free ranges touch. Callers must remember each size, as used ranges are not recorded.
 */
#include "GcodeRender/GL/BufferRangeAllocator.h"

#include <algorithm>
#include <cassert>
#include <iterator>

namespace stratavue {

BufferRangeAllocator::BufferRangeAllocator(std::size_t capacity) : capacity_(capacity), freeUnits_(capacity)
{
    if (capacity > 0) {
        free_.emplace(0, capacity);
    }
}

std::optional<std::size_t> BufferRangeAllocator::allocate(std::size_t size)
{
    if (size == 0) {
        return std::size_t{0};
    }
    for (auto it = free_.begin(); it != free_.end(); ++it) {
        if (it->second < size) {
            continue;
        }
        const std::size_t offset = it->first;
        const std::size_t rest = it->second - size;
        free_.erase(it);
        if (rest > 0) {
            free_.emplace(offset + size, rest);
        }
        freeUnits_ -= size;
        return offset;
    }
    return std::nullopt;
}

void BufferRangeAllocator::release(std::size_t offset, std::size_t size)
{
    if (size == 0) {
        return;
    }
    assert(offset + size <= capacity_);
    // With 0–30 and 50–100 free, releasing offset 30, size 20 joins both neighbours into 0–100.
    // Erasing the previous map entry leaves `next` valid.
    auto next = free_.lower_bound(offset);
    std::size_t start = offset;
    std::size_t length = size;
    if (next != free_.begin()) {
        auto previous = std::prev(next);
        assert(previous->first + previous->second <= offset);
        if (previous->first + previous->second == offset) {
            start = previous->first;
            length += previous->second;
            free_.erase(previous);
        }
    }
    if (next != free_.end()) {
        assert(offset + size <= next->first);
        if (offset + size == next->first) {
            length += next->second;
            free_.erase(next);
        }
    }
    free_.emplace(start, length);
    freeUnits_ += size;
}

// Can be less than freeUnits: with ranges of 30 and 50 free, 80 units are free but a request for
// 60 fails.
std::size_t BufferRangeAllocator::largestFreeRange() const
{
    std::size_t largest = 0;
    for (const auto& [offset, size] : free_) {
        largest = std::max(largest, size);
    }
    return largest;
}

} // namespace stratavue
