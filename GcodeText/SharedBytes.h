#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace stratavue {

// Immutable bytes shared by every reader of a document: copies share the same memory, so
// the document, its text side and worker threads hold the file once. Any thread.
class SharedBytes {
public:
    SharedBytes() = default;
    // Takes the vector's memory without copying it.
    explicit SharedBytes(std::vector<std::byte> bytes);
    // The `count` bytes at `first`, kept valid by `owner`.
    SharedBytes(std::shared_ptr<const void> owner, const std::byte* first, std::size_t count);

    std::span<const std::byte> span() const { return {data_.get(), size_}; }
    const std::byte* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // True when both hold the same memory (no byte comparison).
    bool sharesMemoryWith(const SharedBytes& other) const
    {
        return data_.get() == other.data_.get() && size_ == other.size_;
    }
    // Byte equality.
    bool operator==(const SharedBytes& other) const;

private:
    std::shared_ptr<const std::byte> data_;
    std::size_t size_ = 0;
};

} // namespace stratavue
