#pragma once

#include "GcodeCore/Segment.h"

#include <memory>
#include <span>
#include <vector>

namespace stratavue {

// The segments of one layer: one contiguous, immutable array shared by every copy,
// so a layer reported while reading and the finished job hold the same memory.
class SegmentList {
public:
    SegmentList() = default;
    explicit SegmentList(std::vector<Segment> segments)
        : storage_(segments.empty() ? nullptr
                                    : std::make_shared<const std::vector<Segment>>(std::move(segments)))
    {
    }
    SegmentList(std::initializer_list<Segment> segments)
        : SegmentList(std::vector<Segment>(segments))
    {
    }

    std::span<const Segment> span() const
    {
        return storage_ ? std::span<const Segment>(*storage_) : std::span<const Segment>();
    }
    operator std::span<const Segment>() const { return span(); }

    std::size_t size() const { return storage_ ? storage_->size() : 0; }
    bool empty() const { return size() == 0; }
    const Segment* data() const { return storage_ ? storage_->data() : nullptr; }
    const Segment* begin() const { return data(); }
    const Segment* end() const { return data() + size(); }
    const Segment& operator[](std::size_t index) const { return (*storage_)[index]; }
    const Segment& front() const { return storage_->front(); }
    const Segment& back() const { return storage_->back(); }

    // True when both lists are the same shared array (no element comparison).
    bool sharesStorageWith(const SegmentList& other) const { return storage_ == other.storage_; }

    bool operator==(const SegmentList& other) const
    {
        if (storage_ == other.storage_) {
            return true;
        }
        const auto a = span();
        const auto b = other.span();
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    std::shared_ptr<const std::vector<Segment>> storage_;
};

} // namespace stratavue
