#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace stratavue {

// The binary container a slicer packed its G-code in, known by the data's first bytes: "bgcode"
// (PrusaSlicer's binary G-code, "GCDE") or "gx" (FlashPrint's, "xgcode 1.0"); none for anything else.
std::optional<std::string_view> slicerContainer(std::span<const std::byte> contents);

} // namespace stratavue
