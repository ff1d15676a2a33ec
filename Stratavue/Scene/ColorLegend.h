#pragma once

#include "GcodeCore/Layer.h"
#include "GcodeCore/SegmentKind.h"
#include "GcodeRender/ColorMode.h"
#include "GcodeRender/RenderColor.h"
#include "GcodeRender/SegmentFilter.h"
#include "GcodeRender/SegmentPalette.h"

#include <QColor>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <vector>

namespace stratavue {

class PlayerController;
class PrintJobScene;

// What the colours of the scene mean in one colour mode, as a plain value copied from the player
// when it is made: it reads nothing afterwards. ColorLegendCard draws it.
struct ColorLegend {
    // One line of the card: a colour swatch with its label, or a ramp with its two end labels.
    struct Row {
        enum class Kind { swatch, ramp };
        Kind kind = Kind::swatch;
        QColor color;       // the swatch's colour
        QString label;      // the swatch's label
        QString lowerLabel; // the ramp's labels
        QString upperLabel;

        bool operator==(const Row&) const = default;
    };

    // Stops of a ramp, evenly spaced from its start to its end.
    static constexpr int rampStops = 11;

    ColorMode mode = ColorMode::filament;
    SegmentPalette palette = SegmentPalette::defaultPalette();
    RenderColor filamentColor;
    FeedrateRange speedRange{0.0f, 1.0f}; // mm/min
    std::vector<std::int64_t> tools;
    std::vector<RenderColor> toolColors;
    std::vector<SegmentKind> kinds; // the kinds the movement mode lists

    bool operator==(const ColorLegend&) const = default;

    // The legend of the player's colour mode, studio and filter over its scene: `kinds` are the kinds
    // present in the print, of which those the filter hides are left out.
    static ColorLegend make(const PlayerController& controller, const PrintJobScene& scene,
                            const std::vector<SegmentKind>& kinds);

    // The card's rows, numbers written for `locale`.
    std::vector<Row> rows(const QLocale& locale = QLocale()) const;
    // The colour of tool `tool`: its scene colour, else the categorical colour of its number.
    RenderColor toolColor(std::int64_t tool) const;
    // The speed text of a ramp bound: the bound rounded half away from zero, grouped, with its unit.
    static QString speedText(float bound, const QLocale& locale);
    // The ramp's colours from its start to its end.
    static std::vector<QColor> rampColors();
};

} // namespace stratavue
