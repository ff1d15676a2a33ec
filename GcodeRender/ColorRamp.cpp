/*
 * Turns numbers into colours: a blend between fixed stops for continuous values, a repeating table
 * for indices and a switch for levels. The functions keep no state and accept the whole range of
 * their argument.
 */
#include "GcodeRender/ColorRamp.h"

#include <array>
#include <cmath>

namespace stratavue::ColorRamp {

namespace {

constexpr std::array<RenderColor, 6> viridisStops{
    RenderColor::fromBytes(68, 1, 84),    RenderColor::fromBytes(65, 68, 135),  RenderColor::fromBytes(42, 120, 142),
    RenderColor::fromBytes(34, 168, 132), RenderColor::fromBytes(122, 209, 81), RenderColor::fromBytes(253, 231, 37),
};

constexpr std::array<std::uint32_t, 6> categoricalTable{0xE8833A, 0x3F8FD6, 0xC5A6F0, 0x35A79C, 0xD4C15A, 0xD46A9F};

} // namespace

RenderColor viridis(float t)
{
    // Must come before the clamp: NaN fails both comparisons there and would reach the conversion
    // to int. Positive infinity also gives the first stop, not the last.
    if (!std::isfinite(t)) {
        return viridisStops.front();
    }
    if (t <= 0.0f) {
        t = 0.0f;
    } else if (t > 1.0f) {
        t = 1.0f;
    }
    // Six stops make five segments: t = 0.5 gives s = 2.5, so i = 2 and f = 0.5, halfway between
    // the third and fourth stops.
    const float s = t * float(viridisStops.size() - 1);
    int i = int(s);
    // t = 1 gives i = 5, which has no stop after it; with i held at 4, f becomes 1 and the blend
    // ends on the last stop.
    if (i > int(viridisStops.size()) - 2) {
        i = int(viridisStops.size()) - 2;
    }
    const float f = s - float(i);
    const RenderColor& a = viridisStops[std::size_t(i)];
    const RenderColor& b = viridisStops[std::size_t(i) + 1];
    return RenderColor{a.red + (b.red - a.red) * f, a.green + (b.green - a.green) * f, a.blue + (b.blue - a.blue) * f,
                       1.0f};
}

RenderColor categorical(std::int64_t index)
{
    // The remainder is taken before the absolute value, so the most negative index cannot overflow.
    const std::int64_t remainder = index % std::int64_t(categoricalTable.size());
    // Index -8 leaves remainder -2 and takes entry 2, as 8 does.
    const std::size_t entry = std::size_t(remainder < 0 ? -remainder : remainder);
    return RenderColor::fromRgb(categoricalTable[entry], 1.0f);
}

RenderColor riskLevel(std::uint8_t level)
{
    switch (level) {
    case 0:
        return RenderColor::fromBytes(110, 110, 115);
    case 1:
        return RenderColor::fromBytes(63, 143, 214);
    case 2:
        return RenderColor::fromBytes(232, 131, 58);
    default:
        return RenderColor::fromBytes(217, 68, 63);
    }
}

} // namespace stratavue::ColorRamp
