#pragma once

#include "GcodeCore/Segment.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace stratavue {

// The segments of one layer: one contiguous, immutable range shared by every copy, so a
// layer reported while reading and the finished job hold the same memory. The range may
// be part of a larger block that other layers share; the block lives while any list does.
class SegmentList {
public:
    SegmentList() = default;
    explicit SegmentList(std::vector<Segment> segments)
    {
        if (!segments.empty()) {
            auto owner = std::make_shared<const std::vector<Segment>>(std::move(segments));
            size_ = owner->size();
            storage_ = std::shared_ptr<const Segment>(owner, owner->data());
        }
    }
    SegmentList(std::initializer_list<Segment> segments) : SegmentList(std::vector<Segment>(segments)) {}
    // The `count` segments at `first`, kept valid by `owner`.
    SegmentList(std::shared_ptr<const void> owner, const Segment* first, std::size_t count)
        : storage_(count > 0 ? std::shared_ptr<const Segment>(std::move(owner), first) : nullptr),
          size_(count > 0 ? count : 0)
    {}

    std::span<const Segment> span() const { return std::span<const Segment>(storage_.get(), size_); }
    operator std::span<const Segment>() const { return span(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Segment* data() const { return storage_.get(); }
    const Segment* begin() const { return data(); }
    const Segment* end() const { return data() + size_; }
    const Segment& operator[](std::size_t index) const { return storage_.get()[index]; }
    const Segment& front() const { return storage_.get()[0]; }
    const Segment& back() const { return storage_.get()[size_ - 1]; }

    // True when both lists are the same shared range (no element comparison).
    bool sharesStorageWith(const SegmentList& other) const
    {
        return storage_.get() == other.storage_.get() && size_ == other.size_;
    }

    bool operator==(const SegmentList& other) const
    {
        if (sharesStorageWith(other)) {
            return true;
        }
        const auto a = span();
        const auto b = other.span();
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    std::shared_ptr<const Segment> storage_;
    std::size_t size_ = 0;
};

} // namespace stratavue
