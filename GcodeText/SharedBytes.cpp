/*
 * Keeps immutable bytes alive through a shared pointer that addresses the first byte while owning
 * whatever object holds the memory.
 */
#include "GcodeText/SharedBytes.h"

#include <algorithm>

namespace stratavue {

SharedBytes::SharedBytes(std::vector<std::byte> bytes)
{
    if (bytes.empty())
        return;
    auto owner = std::make_shared<const std::vector<std::byte>>(std::move(bytes));
    size_ = owner->size();
    // The aliasing constructor shares ownership of the vector but points at its bytes, so the
    // vector lives until the last copy goes.
    data_ = std::shared_ptr<const std::byte>(owner, owner->data());
}

SharedBytes::SharedBytes(std::shared_ptr<const void> owner, const std::byte* first, std::size_t count)
    : data_(count > 0 ? std::shared_ptr<const std::byte>(std::move(owner), first) : nullptr), size_(count)
{}

bool SharedBytes::operator==(const SharedBytes& other) const
{
    // Same address and size settle equality without reading the bytes.
    if (sharesMemoryWith(other))
        return true;
    const auto a = span();
    const auto b = other.span();
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace stratavue
