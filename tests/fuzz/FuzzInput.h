#pragma once

// What every fuzz target does with a reader's outcome: parse errors and cancellation are
// answers; anything else escaping (or a sanitizer report) is a finding.

#include <cstddef>
#include <cstdint>
#include <span>

namespace stratavue::fuzzing {

inline std::span<const std::byte> bytesOf(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const std::byte*>(data), size};
}

} // namespace stratavue::fuzzing
