#pragma once

#include <cstdint>
#include <vector>

namespace stratavue {

// Where each layer starts in the G-code file, to turn a printer's byte position into a
// layer. Only the value is defined here; it is built with the live-following work.
struct LiveLayerMapper {
    std::vector<std::int64_t> offsets; // byte offset of each layer's first line
    std::int64_t byteCount = 0;        // length of the file

    bool operator==(const LiveLayerMapper&) const = default;
};

} // namespace stratavue
