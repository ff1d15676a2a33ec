#include "GcodeCore/SlicerContainer.h"

#include <algorithm>

namespace stratavue {

std::optional<std::string_view> slicerContainer(std::span<const std::byte> contents)
{
    const std::string_view start(reinterpret_cast<const char*>(contents.data()),
                                 std::min<std::size_t>(contents.size(), 16));
    // PrusaSlicer's binary G-code: its magic, then blocks of compressed text.
    if (start.starts_with("GCDE")) {
        return "bgcode";
    }
    // FlashPrint's .gx: its magic line, then a binary header and a bitmap before the text.
    if (start.starts_with("xgcode 1.0")) {
        return "gx";
    }
    return std::nullopt;
}

} // namespace stratavue
