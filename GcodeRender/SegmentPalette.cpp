/*
 * Looks up the colour of a segment kind and holds the built-in palette. A palette may lack some
 * kinds; color then falls back to a fixed grey, so callers get a usable colour either way.
 */
#include "GcodeRender/SegmentPalette.h"

namespace stratavue {

SegmentPalette::SegmentPalette(std::unordered_map<SegmentKind, RenderColor> kindColors, RenderColor plate,
                               RenderColor grid, RenderColor background)
    : colors(std::move(kindColors)), plateColor(plate), gridColor(grid), backgroundColor(background)
{}

RenderColor SegmentPalette::color(SegmentKind kind) const
{
    // Uses find rather than operator[], which would insert the missing kind and could not be
    // called on a const palette.
    const auto found = colors.find(kind);
    return found != colors.end() ? found->second : RenderColor::fromBytes(154, 154, 154);
}

const SegmentPalette& SegmentPalette::defaultPalette()
{
    // Built once, on the first call, which the language makes thread-safe; the returned reference
    // stays valid until the program ends. The three colours after the map are plate, grid and
    // background, in that order.
    static const SegmentPalette palette(
        {
            {SegmentKind::travel, RenderColor::fromBytes(111, 168, 199, 0.35f)},
            {SegmentKind::perimeterOuter, RenderColor::fromBytes(232, 131, 58)},
            {SegmentKind::perimeterInner, RenderColor::fromBytes(143, 74, 24)},
            {SegmentKind::infill, RenderColor::fromBytes(63, 143, 214)},
            {SegmentKind::bridge, RenderColor::fromBytes(242, 215, 78)},
            {SegmentKind::support, RenderColor::fromBytes(197, 166, 240)},
            {SegmentKind::skirt, RenderColor::fromBytes(53, 167, 156)},
            {SegmentKind::primeTower, RenderColor::fromBytes(232, 160, 192)},
            {SegmentKind::unknown, RenderColor::fromBytes(112, 112, 112)},
        },
        RenderColor::fromBytes(61, 61, 61), RenderColor::fromBytes(85, 85, 85), RenderColor::fromBytes(51, 51, 51));
    return palette;
}

} // namespace stratavue
