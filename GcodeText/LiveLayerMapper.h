#pragma once

#include "GcodeText/SharedBytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <unordered_map>
#include <vector>

namespace stratavue {

// Turns a printer's byte position in the G-code file into a layer: the start offset of each
// layer's first line and the file's length. An immutable value, safe to hand across threads.
struct LiveLayerMapper {
    // A layer and how far through it, 0 … 1.
    struct Position {
        int layer = 0;
        double fraction = 0.0;
        bool operator==(const Position&) const = default;
    };

    std::vector<std::int64_t> offsets; // one per layer; empty when built without layer starts
    std::int64_t byteCount = 0;

    // Scans `data` once for line ends (LF, CR or CR LF). `layerStarts` maps 1-based line numbers to layer indices
    // (the first line of each layer); a layer whose line is never met takes the offset of the
    // layer before it. Stops scanning early once every start was met or stop is requested (the
    // caller then drops the result). Any thread.
    static LiveLayerMapper build(std::span<const std::byte> data,
                                 const std::unordered_map<std::int64_t, int>& layerStarts, std::int64_t layerCount,
                                 std::stop_token stop = {});

    // The layer holding a byte position (the last whose offset is at most it) and the share of
    // that layer before it; none without offsets. A position below 1 counts as 0, one beyond the
    // text as its end.
    std::optional<Position> position(std::int64_t byte) const;

    bool operator==(const LiveLayerMapper&) const = default;
};

// Builds the mapper of a text. Runs on a worker thread.
class LiveLayerMapperBuilder {
public:
    virtual ~LiveLayerMapperBuilder() = default;
    // None when stop was requested.
    virtual std::optional<LiveLayerMapper> build(const SharedBytes& text,
                                                 const std::unordered_map<std::int64_t, int>& layerStarts,
                                                 std::int64_t layerCount, std::stop_token stop) const = 0;

protected:
    LiveLayerMapperBuilder() = default;
    LiveLayerMapperBuilder(const LiveLayerMapperBuilder&) = default;
    LiveLayerMapperBuilder& operator=(const LiveLayerMapperBuilder&) = default;
};

// The builder the application uses: LiveLayerMapper::build over the text's bytes.
class ScanningLayerMapperBuilder final : public LiveLayerMapperBuilder {
public:
    std::optional<LiveLayerMapper> build(const SharedBytes& text,
                                         const std::unordered_map<std::int64_t, int>& layerStarts,
                                         std::int64_t layerCount, std::stop_token stop) const override;
};

} // namespace stratavue
