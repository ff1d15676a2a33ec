#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace stratavue {

// Risk levels of individual segments: 0 none, 1 info, 2 warning, 3 critical. A flat table sorted
// by segment, shared by every copy: an overlay of millions of segments is built once on a worker
// and handed to the scene and its layout jobs without being copied again.
class RiskOverlay {
public:
    // One segment's level, the segment named by key().
    struct Entry {
        std::int64_t key = 0;
        std::uint8_t level = 0;
        bool operator==(const Entry&) const = default;
    };

    RiskOverlay() = default;
    // The entries in any order: a segment named more than once keeps its highest level, and a
    // level of 0 names no segment.
    explicit RiskOverlay(std::vector<Entry> entries);

    // Layer index (low 32 bits) in the upper half, segment index (low 32 bits) in the lower half.
    static constexpr std::int64_t key(std::int32_t layer, std::int32_t segment)
    {
        return std::int64_t((std::uint64_t(std::uint32_t(layer)) << 32) | std::uint64_t(std::uint32_t(segment)));
    }

    // Keeps the larger of the stored level and the given one. Rewrites the table: for a few
    // segments; a large overlay is built from its entries.
    void raise(std::int32_t layer, std::int32_t segment, std::uint8_t level);
    // The stored level, 0 when absent.
    std::uint8_t level(std::int32_t layer, std::int32_t segment) const;
    std::uint8_t level(std::int64_t key) const;
    bool isEmpty() const { return size() == 0; }
    // How many segments have a level.
    std::size_t size() const { return table_ ? table_->keys.size() : 0; }
    // The entries by ascending key.
    std::vector<Entry> entries() const;

    // The same levels for the same segments; copies of one overlay compare at once.
    bool operator==(const RiskOverlay& other) const;

private:
    struct Table {
        std::vector<std::int64_t> keys; // ascending, unique
        std::vector<std::uint8_t> levels;
    };

    std::shared_ptr<const Table> table_; // none when empty
};

} // namespace stratavue

template <>
struct std::hash<stratavue::RiskOverlay> {
    // Independent of the order the levels were given in.
    std::size_t operator()(const stratavue::RiskOverlay& overlay) const noexcept;
};
