/*
 * Pins down the small value types behind the renderer's look: colours and ramps, palettes,
 * filters, section cuts, presets and the risk overlay. Each test gives a value type fixed inputs
 * and compares the results with literal numbers, so a change to a default or a rounding rule shows
 * up here. Much attention goes to the edges: input that is not finite, indices outside a table,
 * unknown names and empty bounds. The types hold no shared state, so the tests are independent of
 * each other and of any scene.
 */
#include "GcodeRender/ColorMode.h"
#include "GcodeRender/ColorRamp.h"
#include "GcodeRender/LightingPreset.h"
#include "GcodeRender/PlateStyle.h"
#include "GcodeRender/RenderColor.h"
#include "GcodeRender/RenderQuality.h"
#include "GcodeRender/RiskOverlay.h"
#include "GcodeRender/SectionCut.h"
#include "GcodeRender/SegmentFilter.h"
#include "GcodeRender/SegmentPalette.h"
#include "GcodeRender/StudioStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace stratavue;

namespace {

RenderColor bytes(int r, int g, int b, float a = 1.0f) { return RenderColor::fromBytes(r, g, b, a); }

// Ramp colours are interpolated, so exact equality would be too strict. One step of a byte channel
// is 1/255, about 0.0039, so a tolerance of 1e-5 still tells neighbouring byte colours apart.
void expectColor(const RenderColor& actual, const RenderColor& expected)
{
    EXPECT_NEAR(actual.red, expected.red, 1e-5f);
    EXPECT_NEAR(actual.green, expected.green, 1e-5f);
    EXPECT_NEAR(actual.blue, expected.blue, 1e-5f);
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-6f);
}

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

} // namespace

// The ramp interpolates between stops 0.2 apart: 0.2 hits the second one exactly, and 0.5 lies
// midway between those at 0.4 and 0.6.
TEST(LookValues, ViridisRamp)
{
    struct Case {
        const char* name;
        float t;
        RenderColor expected;
    };
    // Finite values are limited to 0 to 1, so 2 gives the end colour. Infinity gives the start
    // colour, just like a value that is not a number, so the check for finite input has to come
    // before the limiting.
    const Case cases[] = {
        {"not a number", notANumber, bytes(68, 1, 84)},
        {"below zero", -1.0f, bytes(68, 1, 84)},
        {"infinity", inf, bytes(68, 1, 84)},
        {"zero", 0.0f, bytes(68, 1, 84)},
        {"above one", 2.0f, bytes(253, 231, 37)},
        {"exactly one", 1.0f, bytes(253, 231, 37)},
        {"midpoint of third and fourth stops", 0.5f, bytes(38, 144, 137)},
        {"second stop", 0.2f, bytes(65, 68, 135)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectColor(ColorRamp::viridis(c.t), c.expected);
    }
}

TEST(LookValues, CategoricalAndRiskColours)
{
    // The table has six colours and ignores the sign: −1 gives entry 1, and 6 wraps round to entry
    // 0.
    EXPECT_EQ(ColorRamp::categorical(-1), ColorRamp::categorical(1));
    EXPECT_EQ(ColorRamp::categorical(1), RenderColor::fromRgb(0x3F8FD6));
    EXPECT_EQ(ColorRamp::categorical(6), ColorRamp::categorical(0));
    EXPECT_EQ(ColorRamp::categorical(0), RenderColor::fromRgb(0xE8833A));
    // The most negative index must not overflow when its absolute value is taken.
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    // Taking the remainder first keeps the negation in range: −2⁶³ % 6 is −2, so the expected
    // entry is 2. Negating −2⁶³ itself would overflow.
    EXPECT_EQ(ColorRamp::categorical(lowest), ColorRamp::categorical(-(lowest % 6)));
    EXPECT_EQ(ColorRamp::categorical(std::numeric_limits<std::int64_t>::max()),
              ColorRamp::categorical(std::numeric_limits<std::int64_t>::max() % 6));

    EXPECT_EQ(ColorRamp::riskLevel(0), bytes(110, 110, 115));
    EXPECT_EQ(ColorRamp::riskLevel(1), bytes(63, 143, 214));
    EXPECT_EQ(ColorRamp::riskLevel(2), bytes(232, 131, 58));
    EXPECT_EQ(ColorRamp::riskLevel(3), bytes(217, 68, 63));
    // A level above 3 takes the colour of level 3 and does not read past the table.
    EXPECT_EQ(ColorRamp::riskLevel(200), bytes(217, 68, 63));
}

// Alpha counts as part of a colour. If equality ignored it, a see-through travel and a solid
// segment of the same red, green and blue could end up sharing a run or a material.
TEST(LookValues, ColoursCompareAllFourComponents)
{
    EXPECT_EQ(RenderColor::fromRgb(0xE8833A, 1.0f), SegmentPalette::defaultPalette().filamentColor);
    EXPECT_NE(RenderColor::fromRgb(0xE8833A, 0.35f), RenderColor::fromRgb(0xE8833A, 1.0f));
    // Different values are allowed to share a hash, so this checks only that alpha takes part in
    // it for this pair.
    EXPECT_NE(std::hash<RenderColor>{}(RenderColor::fromRgb(0xE8833A, 0.35f)),
              std::hash<RenderColor>{}(RenderColor::fromRgb(0xE8833A, 1.0f)));
    // Luminance ignores alpha: a fully transparent white still counts as 1. The weight of green,
    // 0.7152, is the one for linear Rec. 709 colours.
    EXPECT_NEAR((RenderColor{1.0f, 1.0f, 1.0f, 0.0f}).luminance(), 1.0f, 1e-6f);
    EXPECT_NEAR((RenderColor{0.0f, 1.0f, 0.0f, 1.0f}).luminance(), 0.7152f, 1e-6f);
}

// Names are matched exactly, upper and lower case included, and an unknown name gives no value
// rather than a default. Going from value to name and back over each list catches a case added to
// one direction only.
TEST(LookValues, RawValuesAreCaseNames)
{
    EXPECT_EQ(colorModeFromString("speed"), ColorMode::speed);
    EXPECT_EQ(colorModeFromString("Speed"), std::nullopt);
    for (ColorMode mode : allColorModes) {
        EXPECT_EQ(colorModeFromString(toString(mode)), mode);
    }
    for (PlateStyle style : allPlateStyles) {
        EXPECT_EQ(plateStyleFromString(toString(style)), style);
    }
    for (LightingPreset preset : allLightingPresets) {
        EXPECT_EQ(lightingPresetFromString(toString(preset)), preset);
    }
    EXPECT_EQ(renderQualityFromString("prism"), RenderQuality::prism);
    EXPECT_EQ(renderQualityFromString("Ribbon"), std::nullopt);
    EXPECT_EQ(sectionCutAxisFromString("y"), SectionCut::Axis::y);
    EXPECT_EQ(sectionCutAxisFromString("X"), std::nullopt);
}

// Buffer sizes and index offsets are computed from these figures. A ribbon is two triangles over
// four vertices, a prism eight triangles over eight vertices.
TEST(LookValues, RenderQualityBudget)
{
    EXPECT_EQ(verticesPerSegment(RenderQuality::ribbon), 4);
    EXPECT_EQ(indicesPerSegment(RenderQuality::ribbon), 6);
    EXPECT_EQ(verticesPerSegment(RenderQuality::prism), 8);
    EXPECT_EQ(indicesPerSegment(RenderQuality::prism), 24);
    // The limit itself still allows prisms; one segment more does not.
    EXPECT_TRUE(allowsPrism(400'000));
    EXPECT_FALSE(allowsPrism(400'001));
}

TEST(LookValues, PresetsAndStyles)
{
    const auto studio = lights(LightingPreset::productStudio);
    // Checked with ASSERT because the lines below index into the list; a shorter list has to end
    // the test before that.
    ASSERT_EQ(studio.size(), 3u);
    EXPECT_EQ(studio[0], (PresetLight{{0.6f, 1.0f, 0.8f}, 2800.0f, true}));
    EXPECT_EQ(studio[2], (PresetLight{{0.0f, 0.2f, -1.0f}, 700.0f, false}));
    EXPECT_EQ(lights(LightingPreset::soft).size(), 3u);
    const auto dramatic = lights(LightingPreset::dramatic);
    ASSERT_EQ(dramatic.size(), 2u);
    EXPECT_EQ(dramatic[0], (PresetLight{{1.0f, 0.9f, 0.3f}, 4200.0f, true}));

    EXPECT_EQ(plateColor(PlateStyle::glass), bytes(143, 163, 173));
    EXPECT_EQ(gridColor(PlateStyle::smoothPEI), bytes(97, 104, 114));
    EXPECT_FLOAT_EQ(surfaceRoughness(PlateStyle::texturedPEI), 0.9f);

    const StudioStyle style = StudioStyle::defaultStyle();
    EXPECT_EQ(style.filamentColor, bytes(232, 131, 58));
    EXPECT_EQ(style.plate, PlateStyle::texturedPEI);
    EXPECT_EQ(style.backdrop, bytes(30, 36, 48));
    EXPECT_EQ(style.lighting, LightingPreset::productStudio);
    EXPECT_TRUE(style.castsShadow);
    // Changes one field of a copy to show that equality looks at the shadow setting too. A
    // comparison that skipped it would make switching the shadow look like no change.
    StudioStyle noShadow = style;
    noShadow.castsShadow = false;
    EXPECT_NE(style, noShadow);
    // Reads the fifth swatch unchecked, so the list needs at least five entries, and their order
    // is part of what is tested.
    EXPECT_EQ(StudioStyle::backdropSwatches()[4], bytes(232, 227, 217));
}

TEST(LookValues, PaletteFallsBackToGrey)
{
    const SegmentPalette& palette = SegmentPalette::defaultPalette();
    EXPECT_EQ(palette.color(SegmentKind::travel), bytes(111, 168, 199, 0.35f));
    EXPECT_EQ(palette.color(SegmentKind::unknown), bytes(112, 112, 112));
    EXPECT_EQ(palette.backgroundColor, bytes(51, 51, 51));

    // Works on a copy, since the default palette is shared and constant.
    auto colors = palette.colors;
    colors.erase(SegmentKind::bridge);
    // This constructor takes no filament colour, so the palette gets the default one, as checked
    // below.
    const SegmentPalette partial(colors, palette.plateColor, palette.gridColor, palette.backgroundColor);
    // A kind missing from the map gets the lighter grey, 154. The unknown kind has an entry of its
    // own, 112, so the two cases stay distinguishable.
    EXPECT_EQ(partial.color(SegmentKind::bridge), bytes(154, 154, 154));
    EXPECT_EQ(partial.filamentColor, bytes(232, 131, 58));
}

TEST(LookValues, SegmentFilterKinds)
{
    const SegmentFilter standard = SegmentFilter::defaultFilter();
    // Each option is one bit, and 111 = 1 + 2 + 4 + 8 + 32 + 64: all seven options but the
    // travels, whose bit is 16.
    EXPECT_EQ(standard.rawValue, 111);
    for (SegmentKind kind : allSegmentKinds) {
        EXPECT_EQ(standard.includes(kind), kind != SegmentKind::travel) << toString(kind);
    }
    // The plate option shares the bit set with the segment kinds but describes the print bed, so
    // it must not let any segment through.
    const SegmentFilter plateOnly{SegmentFilter::plate};
    for (SegmentKind kind : allSegmentKinds) {
        EXPECT_FALSE(plateOnly.includes(kind)) << toString(kind);
    }
    // Several kinds share one option: unknown segments are shown with the perimeters, bridges with
    // the infill.
    const SegmentFilter perimeters{SegmentFilter::perimeters};
    EXPECT_TRUE(perimeters.includes(SegmentKind::unknown));
    EXPECT_FALSE(perimeters.includes(SegmentKind::bridge));
    EXPECT_TRUE(SegmentFilter{SegmentFilter::infill}.includes(SegmentKind::bridge));

    SegmentFilter edited = standard;
    edited.remove(SegmentFilter::plate);
    edited.insert(SegmentFilter::travels);
    // Plate is 32 and travels 16, so the result is 95. Plain adding and subtracting works only
    // because the plate bit was set before and the travels bit was not.
    EXPECT_EQ(edited.rawValue, 111 - 32 + 16);
    EXPECT_TRUE(plateOnly.isSubset(standard));
    EXPECT_TRUE((standard - plateOnly).isDisjoint(plateOnly));
    // Perimeters are bit 1 and the plate is bit 32, which gives 33. They share no bit, so their
    // intersection is empty.
    EXPECT_EQ((perimeters | plateOnly).rawValue, 33);
    EXPECT_TRUE((perimeters & plateOnly).isEmpty());
}

// Resolving turns a fraction into a position: the lower bound plus the fraction times the extent.
// Across x that is 10 + 0.5 · 100 = 60, across y 20 + 0.25 · 40 = 30.
TEST(LookValues, SectionCutResolution)
{
    const BoundingBox print{{10.0f, 20.0f, 0.0f}, {110.0f, 60.0f, 40.0f}};
    struct Case {
        const char* name;
        SectionCut cut;
        BoundingBox bounds;
        std::optional<SectionCut::Resolved> expected;
    };
    // Fractions outside 0 to 1 stop at the bounds, 110 and 10. A cut that is switched off, empty
    // bounds or an axis without extent give no plane at all, which means nothing is cut away.
    const Case cases[] = {
        {"middle across x",
         {true, SectionCut::Axis::x, 0.5f, true},
         print,
         SectionCut::Resolved{SectionCut::Axis::x, 60.0f, true}},
        {"quarter across y, upper side",
         {true, SectionCut::Axis::y, 0.25f, false},
         print,
         SectionCut::Resolved{SectionCut::Axis::y, 30.0f, false}},
        {"fraction above one",
         {true, SectionCut::Axis::x, 1.5f, true},
         print,
         SectionCut::Resolved{SectionCut::Axis::x, 110.0f, true}},
        {"fraction below zero",
         {true, SectionCut::Axis::x, -1.0f, true},
         print,
         SectionCut::Resolved{SectionCut::Axis::x, 10.0f, true}},
        {"disabled", {false, SectionCut::Axis::x, 0.5f, true}, print, std::nullopt},
        {"empty bounds", {true, SectionCut::Axis::x, 0.5f, true}, BoundingBox::empty(), std::nullopt},
        {"no extent on the axis",
         {true, SectionCut::Axis::x, 0.5f, true},
         BoundingBox{{5.0f, 0.0f, 0.0f}, {5.0f, 10.0f, 1.0f}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.cut.resolve(c.bounds), c.expected);
    }
    EXPECT_NE((SectionCut{true, SectionCut::Axis::x, 0.5f, true}),
              (SectionCut{true, SectionCut::Axis::x, 0.5f, false}));
    // A default cut is switched off but already has a usable axis, fraction and side for when it
    // is turned on.
    EXPECT_EQ(SectionCut{}, (SectionCut{false, SectionCut::Axis::x, 0.5f, true}));
}

TEST(LookValues, RiskOverlayKeepsTheHighestLevel)
{
    RiskOverlay overlay;
    EXPECT_TRUE(overlay.isEmpty());
    EXPECT_EQ(overlay.level(0, 0), 0);
    overlay.raise(2, 7, 2);
    // Raising to a lower level has no effect, so several findings on one segment can arrive in any
    // order and the worst one remains.
    overlay.raise(2, 7, 1);
    EXPECT_EQ(overlay.level(2, 7), 2);
    overlay.raise(2, 7, 3);
    EXPECT_EQ(overlay.level(2, 7), 3);
    // Layer and segment are not interchangeable: the entry is at layer 2, segment 7, and the
    // swapped pair reads as the level of an absent entry, 0.
    EXPECT_EQ(overlay.level(7, 2), 0);
    EXPECT_FALSE(overlay.isEmpty());

    EXPECT_NE(RiskOverlay::key(3, 5), RiskOverlay::key(5, 3));
    // The layer fills the upper 32 bits and the segment the lower ones, so layer 1, segment 0 is
    // 2³².
    EXPECT_EQ(RiskOverlay::key(1, 0), 4'294'967'296LL);
    // A segment of −1 becomes 2³² − 1 in the lower half. Were its sign extended to 64 bits, it
    // would overwrite the layer.
    EXPECT_EQ(RiskOverlay::key(0, -1), 4'294'967'295LL);

    RiskOverlay a;
    RiskOverlay b;
    // Fills both overlays with the same 50 entries, one ascending and one descending. Equality and
    // hash must not depend on the order of insertion.
    for (int i = 0; i < 50; ++i) {
        a.raise(i, i * 3, std::uint8_t(1 + i % 3));
        b.raise(49 - i, (49 - i) * 3, std::uint8_t(1 + (49 - i) % 3));
    }
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<RiskOverlay>{}(a), std::hash<RiskOverlay>{}(b));
    // Segment 0 of layer 0 had level 1, so this raises an existing entry: same keys, different
    // level.
    b.raise(0, 0, 3);
    EXPECT_NE(a, b);
}
