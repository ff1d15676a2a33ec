#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace stratavue {

// Geometry of a layer mesh: a flat quad per segment, or a diamond tube per segment.
enum class RenderQuality : std::uint8_t { ribbon, prism };

inline constexpr std::array<RenderQuality, 2> allRenderQualities{RenderQuality::ribbon, RenderQuality::prism};

// Segments a scene may hold before later layers fall back to ribbons.
inline constexpr std::int64_t prismSegmentBudget = 400'000;

constexpr int verticesPerSegment(RenderQuality quality) { return quality == RenderQuality::prism ? 8 : 4; }
constexpr int indicesPerSegment(RenderQuality quality) { return quality == RenderQuality::prism ? 24 : 6; }
// True up to and including the prism budget.
constexpr bool allowsPrism(std::int64_t segmentCount) { return segmentCount <= prismSegmentBudget; }

std::string_view toString(RenderQuality quality);
std::optional<RenderQuality> renderQualityFromString(std::string_view text);

} // namespace stratavue
