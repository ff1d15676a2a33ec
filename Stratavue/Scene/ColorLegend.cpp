/*
 * Copies the colouring state of the player and its scene into a plain value, then turns that value
 * into the rows of a card. make() does all the reading and fills the fields of every colour mode,
 * whichever is current; rows() later picks by mode from those copies alone. Two legends can
 * therefore differ in a field that the current mode does not show.
 */
#include "Stratavue/Scene/ColorLegend.h"

#include "GcodeRender/ColorRamp.h"
#include "GcodeRender/PrintJobScene.h"
#include "Stratavue/Components/RenderColorConversion.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Scene/SceneStrings.h"

#include <algorithm>
#include <cmath>

namespace stratavue {

namespace {

ColorLegend::Row swatch(const QColor& color, const QString& label)
{
    // The values follow the order of Row's fields; three of them are strings, so reordering the
    // fields would still compile and mix up the labels.
    return {ColorLegend::Row::Kind::swatch, color, label, {}, {}};
}

ColorLegend::Row ramp(const QString& lower, const QString& upper)
{
    return {ColorLegend::Row::Kind::ramp, {}, {}, lower, upper};
}

} // namespace

ColorLegend ColorLegend::make(const PlayerController& controller, const PrintJobScene& scene,
                              const std::vector<SegmentKind>& kinds)
{
    ColorLegend legend;
    legend.mode = controller.colorMode();
    legend.palette = SegmentPalette::defaultPalette();
    legend.filamentColor = controller.studio().filamentColor;
    legend.speedRange = scene.speedRange();
    legend.tools.assign(controller.job().usedTools.begin(), controller.job().usedTools.end());
    legend.toolColors = scene.toolColors();
    // Keeps the order of `kinds`, which becomes the order of the movement rows.
    for (SegmentKind kind : kinds) {
        if (controller.filter().includes(kind)) {
            legend.kinds.push_back(kind);
        }
    }
    return legend;
}

RenderColor ColorLegend::toolColor(std::int64_t tool) const
{
    // The sign is tested before the cast, which would turn a negative number into a huge index.
    // With two scene colours, tool 1 takes the second, while tools 2 and -1 get a categorical
    // colour.
    if (tool >= 0 && static_cast<std::uint64_t>(tool) < toolColors.size()) {
        return toolColors[static_cast<std::size_t>(tool)];
    }
    return ColorRamp::categorical(tool);
}

// A bound of 3000 is shown as 50, and one of 90 as 2, from 1.5.
QString ColorLegend::speedText(float bound, const QLocale& locale)
{
    // The bounds are feed rates per minute, shown per second as everywhere else; lround rounds
    // halves away from zero; the range's bounds are finite.
    const long long rounded = std::llround(static_cast<double>(bound) / 60.0);
    return AppStrings::feedrateSingle(locale.toString(rounded));
}

std::vector<QColor> ColorLegend::rampColors()
{
    std::vector<QColor> colors;
    colors.reserve(rampStops);
    for (int i = 0; i < rampStops; ++i) {
        // The last stop is exactly 1.
        const float t = i == rampStops - 1 ? 1.0f : 0.1f * static_cast<float>(i);
        colors.push_back(toQColor(ColorRamp::viridis(t)));
    }
    return colors;
}

std::vector<ColorLegend::Row> ColorLegend::rows(const QLocale& locale) const
{
    std::vector<Row> result;
    switch (mode) {
    case ColorMode::filament:
        result.push_back(swatch(toQColor(filamentColor), AppStrings::legendMaterial()));
        break;
    case ColorMode::movement:
        // make() has already dropped the hidden kinds, so with all of them filtered out there are
        // no rows.
        for (SegmentKind kind : kinds) {
            result.push_back(swatch(toQColor(palette.color(kind)), AppStrings::title(kind)));
        }
        break;
    case ColorMode::speed:
        result.push_back(ramp(speedText(speedRange.lowerBound, locale), speedText(speedRange.upperBound, locale)));
        break;
    case ColorMode::layer:
        result.push_back(ramp(AppStrings::legendFirstLayer(), AppStrings::legendLastLayer()));
        break;
    case ColorMode::risk:
        // The scene's own risk colours, so that the card matches what is drawn.
        result.push_back(swatch(toQColor(ColorRamp::riskLevel(0)), AppStrings::legendHealthy()));
        result.push_back(swatch(toQColor(ColorRamp::riskLevel(1)), AppStrings::severityInfo()));
        result.push_back(swatch(toQColor(ColorRamp::riskLevel(2)), AppStrings::severityWarning()));
        result.push_back(swatch(toQColor(ColorRamp::riskLevel(3)), AppStrings::severityCritical()));
        break;
    case ColorMode::tool:
        for (std::int64_t tool : tools) {
            // Tools count from 0 and their labels from 1: tool 0 is labelled with 1.
            result.push_back(swatch(toQColor(toolColor(tool)), AppStrings::legendSpool(tool + 1)));
        }
        break;
    }
    return result;
}

} // namespace stratavue
