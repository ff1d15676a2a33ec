/*
 * Turns the line numbers where layers begin into byte offsets in one forward pass, then finds the
 * layer of a byte by binary search over them. The starts are sorted by line, so one cursor
 * advances through them while line ends are counted, and layers left without an offset inherit the
 * one before. The builder class wraps the same pass and turns a stop request into no result.
 */
#include "GcodeText/LiveLayerMapper.h"

#include "GcodeCore/LineEnds.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace stratavue {

LiveLayerMapper LiveLayerMapper::build(std::span<const std::byte> data,
                                       const std::unordered_map<std::int64_t, int>& layerStarts,
                                       std::int64_t layerCount, std::stop_token stop)
{
    LiveLayerMapper mapper;
    mapper.byteCount = static_cast<std::int64_t>(data.size());
    if (layerCount < 1 || layerStarts.empty()) {
        return mapper;
    }
    // The map has no order; sorting by line lets the scan meet the starts one after another
    // without going back.
    std::vector<std::pair<std::int64_t, int>> starts(layerStarts.begin(), layerStarts.end());
    std::sort(starts.begin(), starts.end());

    std::vector<std::optional<std::int64_t>> found(static_cast<std::size_t>(layerCount));
    // Indices outside 0 … layerCount - 1 are dropped. A layer listed at two lines keeps the later
    // one, as starts arrive in ascending order.
    const auto give = [&](int layer, std::int64_t offset) {
        if (layer >= 0 && layer < layerCount) {
            found[static_cast<std::size_t>(layer)] = offset;
        }
    };

    auto next = starts.begin();
    for (; next != starts.end() && next->first < 2; ++next) {
        give(next->second, 0);
    }
    const auto* const begin = reinterpret_cast<const char*>(data.data());
    const std::size_t size = data.size();
    LineEnds lineEnds(begin, begin + size);
    std::size_t offset = 0;
    std::int64_t line = 1;
    while (next != starts.end() && !stop.stop_requested()) {
        const LineEnds::Line current = lineEnds.lineFrom(begin + offset);
        if (!current.terminated) {
            break;
        }
        offset = static_cast<std::size_t>(current.next - begin);
        ++line;
        for (; next != starts.end() && next->first <= line; ++next) {
            if (next->first == line) {
                give(next->second, static_cast<std::int64_t>(offset));
            }
        }
    }

    mapper.offsets.resize(found.size());
    // Found offsets 0, none, 50 become 0, 0, 50; layers before the first one found get 0.
    std::int64_t carried = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (found[i]) {
            carried = *found[i];
        }
        mapper.offsets[i] = carried;
    }
    return mapper;
}

std::optional<LiveLayerMapper::Position> LiveLayerMapper::position(std::int64_t byte) const
{
    if (offsets.empty()) {
        return std::nullopt;
    }
    const std::int64_t at = (byteCount < 1 || byte < 1) ? 0 : std::min(byte, byteCount);
    // The last layer whose offset is at most the position; layer 0 when even it begins later.
    std::size_t layer = 0;
    // With offsets 0, 100, 100, 300 and byte 100 the search ends on layer 2, the last of the equal
    // offsets. The bounds are signed because high reaches -1 when even the first offset lies
    // beyond the position.
    std::ptrdiff_t low = 0;
    std::ptrdiff_t high = static_cast<std::ptrdiff_t>(offsets.size()) - 1;
    while (low <= high) {
        const std::ptrdiff_t middle = (low + high) / 2;
        if (at < offsets[static_cast<std::size_t>(middle)]) {
            high = middle - 1;
        } else {
            layer = static_cast<std::size_t>(middle);
            low = middle + 1;
        }
    }
    const std::int64_t start = offsets[layer];
    const std::int64_t end = layer + 1 < offsets.size() ? offsets[layer + 1] : byteCount;
    const std::int64_t span = end - start;
    // Layers sharing an offset, or a last one starting at the end of the text, have no length to
    // divide by.
    if (span < 1) {
        return Position{static_cast<int>(layer), 0.0};
    }
    // Offsets 100 and 300 with byte 150 give 50 / 200 = 0.25; a byte before layer 0 gives a
    // negative share, clamped to 0.
    const double fraction = static_cast<double>(at - start) / static_cast<double>(span);
    return Position{static_cast<int>(layer), std::clamp(fraction, 0.0, 1.0)};
}

std::optional<LiveLayerMapper>
ScanningLayerMapperBuilder::build(const SharedBytes& text, const std::unordered_map<std::int64_t, int>& layerStarts,
                                  std::int64_t layerCount, std::stop_token stop) const
{
    LiveLayerMapper mapper = LiveLayerMapper::build(text.span(), layerStarts, layerCount, stop);
    // A scan cut short still yields a full-length list with carried offsets, indistinguishable
    // from a finished one, so it is dropped here.
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    return mapper;
}

} // namespace stratavue
