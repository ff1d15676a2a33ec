#pragma once

#include "Stratavue/Documents/SharedBytes.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <unordered_map>
#include <vector>

namespace stratavue {

// Turns a printer's byte position in the G-code file into a layer: the start offset of each
// layer's first line and the file's length.
struct LiveLayerMapper {
    std::vector<std::int64_t> offsets;
    std::int64_t byteCount = 0;

    bool operator==(const LiveLayerMapper&) const = default;
};

// Builds the mapper of a text; supplied by live printer following. Runs on a worker thread.
class LiveLayerMapperBuilder {
public:
    virtual ~LiveLayerMapperBuilder() = default;
    // None when layerCount is below 1 or layerStarts is empty, or when stop was requested.
    virtual std::optional<LiveLayerMapper> build(const SharedBytes& text,
                                                 const std::unordered_map<std::int64_t, int>& layerStarts,
                                                 std::int64_t layerCount, std::stop_token stop) const = 0;

protected:
    LiveLayerMapperBuilder() = default;
    LiveLayerMapperBuilder(const LiveLayerMapperBuilder&) = default;
    LiveLayerMapperBuilder& operator=(const LiveLayerMapperBuilder&) = default;
};

} // namespace stratavue
