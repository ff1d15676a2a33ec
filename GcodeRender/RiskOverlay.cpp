#include "GcodeRender/RiskOverlay.h"

#include <algorithm>

namespace stratavue {

void RiskOverlay::raise(std::int32_t layer, std::int32_t segment, std::uint8_t newLevel)
{
    std::uint8_t& stored = levels[key(layer, segment)];
    stored = std::max(stored, newLevel);
}

std::uint8_t RiskOverlay::level(std::int32_t layer, std::int32_t segment) const { return level(key(layer, segment)); }

std::uint8_t RiskOverlay::level(std::int64_t segmentKey) const
{
    if (levels.empty()) {
        return 0;
    }
    const auto found = levels.find(segmentKey);
    return found != levels.end() ? found->second : 0;
}

} // namespace stratavue

std::size_t std::hash<stratavue::RiskOverlay>::operator()(const stratavue::RiskOverlay& overlay) const noexcept
{
    std::size_t sum = overlay.levels.size();
    for (const auto& [key, level] : overlay.levels) {
        const std::uint64_t entry = std::uint64_t(key) * 0x9e3779b97f4a7c15ull ^ (std::uint64_t(level) << 56);
        sum += std::size_t(entry ^ (entry >> 29));
    }
    return sum;
}
