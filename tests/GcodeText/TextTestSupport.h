#pragma once

#include "GcodeText/SharedBytes.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Bytes from text and back, for the tests of the G-code text and of what reads it.
namespace stratavue::test {

inline SharedBytes bytesOf(std::string_view text)
{
    std::vector<std::byte> bytes(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        bytes[i] = std::byte(static_cast<unsigned char>(text[i]));
    return SharedBytes(std::move(bytes));
}

inline std::string textOf(const SharedBytes& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace stratavue::test
