#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace stratavue {

// Risk levels of individual segments: 0 none, 1 info, 2 warning, 3 critical.
struct RiskOverlay {
    std::unordered_map<std::int64_t, std::uint8_t> levels;

    bool operator==(const RiskOverlay&) const = default;

    // Layer index (low 32 bits) in the upper half, segment index (low 32 bits) in the lower half.
    static constexpr std::int64_t key(std::int32_t layer, std::int32_t segment)
    {
        return std::int64_t((std::uint64_t(std::uint32_t(layer)) << 32) | std::uint64_t(std::uint32_t(segment)));
    }

    // Keeps the larger of the stored level and the given one.
    void raise(std::int32_t layer, std::int32_t segment, std::uint8_t level);
    // The stored level, 0 when absent.
    std::uint8_t level(std::int32_t layer, std::int32_t segment) const;
    std::uint8_t level(std::int64_t key) const;
    bool isEmpty() const { return levels.empty(); }
};

} // namespace stratavue

template <>
struct std::hash<stratavue::RiskOverlay> {
    // Independent of the order of the entries.
    std::size_t operator()(const stratavue::RiskOverlay& overlay) const noexcept;
};
