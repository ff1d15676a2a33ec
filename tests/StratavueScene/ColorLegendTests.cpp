/*
 * Checks the colour legend from data to widget: which rows a colour mode yields, how the card
 * showing them sizes itself, and how the mode picker and its segmented control react to new modes
 * and to clicks. Legend rows are computed from plain fields and a locale, so those tests run
 * without setting up the application, while the widget tests set it up first. Many expected labels
 * and colours are taken from the shared string tables, palette and ramp instead of being spelled
 * out.
 */
#include "Stratavue/Components/RenderColorConversion.h"
#include "Stratavue/Components/SegmentedControl.h"
#include "Stratavue/Scene/ColorLegend.h"
#include "Stratavue/Scene/ColorLegendCard.h"
#include "Stratavue/Scene/ColorModePicker.h"

#include "GcodeRender/ColorRamp.h"
#include "Stratavue/Documents/DocumentsStrings.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Scene/SceneStrings.h"

#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"

#include <QAbstractButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace stratavue;

namespace {

using Row = ColorLegend::Row;

// A swatch row has a colour and a label. The two trailing texts stay empty because they hold the
// ends of a ramp row.
Row swatch(const RenderColor& color, const QString& label)
{
    return {Row::Kind::swatch, toQColor(color), label, {}, {}};
}

std::vector<SegmentKind> allKinds()
{
    // The order matters: the movement case passes its kinds in this order and expects the rows in
    // the same order.
    return {SegmentKind::travel, SegmentKind::perimeterOuter, SegmentKind::perimeterInner,
            SegmentKind::infill, SegmentKind::bridge,         SegmentKind::support,
            SegmentKind::skirt,  SegmentKind::primeTower,     SegmentKind::unknown};
}

// The kinds a filter keeps, as the legend lists them.
std::vector<SegmentKind> kept(SegmentFilter filter)
{
    std::vector<SegmentKind> kinds;
    for (SegmentKind kind : allKinds())
        if (filter.includes(kind))
            kinds.push_back(kind);
    return kinds;
}

} // namespace

TEST(ColorLegend, RowsPerMode)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale french(QLocale::French, QLocale::France);
    // The cases share this legend, with filament, speed and tool data filled in together, so a
    // mode that read another mode's fields would give the wrong rows.
    ColorLegend base;
    base.filamentColor = RenderColor::fromBytes(232, 131, 58);
    // Feed rates per minute: 2.5 and 1,235.5 mm/s.
    base.speedRange = {150.0f, 74130.0f};
    // Tool 7 lies beyond the two toolColors, so its swatch falls back to the categorical colour.
    // Its label is spool 8, the index plus one.
    base.tools = {0, 1, 7};
    base.toolColors = {RenderColor::fromBytes(255, 0, 0), RenderColor::fromBytes(0, 0, 255)};

    struct Case {
        const char* name;
        ColorMode mode;
        std::vector<SegmentKind> kinds;
        QLocale locale;
        std::vector<Row> expected;
    };
    const SegmentPalette& palette = SegmentPalette::defaultPalette();
    const std::vector<Case> cases{
        {"filament: one swatch of the studio's colour",
         ColorMode::filament,
         {},
         english,
         {swatch(base.filamentColor, AppStrings::legendMaterial())}},
        {"movement with the default filter: no travel", ColorMode::movement, kept(SegmentFilter::defaultFilter()),
         english,
         [&] {
             std::vector<Row> rows;
             for (SegmentKind kind : kept(SegmentFilter::defaultFilter()))
                 rows.push_back(swatch(palette.color(kind), AppStrings::title(kind)));
             return rows;
         }()},
        {"movement with no kinds present: an empty card", ColorMode::movement, {}, english, {}},
        {"speed: bounds rounded half away from zero, grouped",
         ColorMode::speed,
         {},
         english,
         {{Row::Kind::ramp, {}, {}, QStringLiteral("3 mm/s"), QStringLiteral("1,236 mm/s")}}},
        {"speed in French: the locale's grouping",
         ColorMode::speed,
         {},
         french,
         {{Row::Kind::ramp, {}, {}, QStringLiteral("3 mm/s"), french.toString(1236) + QStringLiteral(" mm/s")}}},
        {"layer: first and last layer",
         ColorMode::layer,
         {},
         english,
         {{Row::Kind::ramp, {}, {}, AppStrings::legendFirstLayer(), AppStrings::legendLastLayer()}}},
        {"risk: four rows in the scene's risk colours, healthy first",
         ColorMode::risk,
         {},
         english,
         {swatch(ColorRamp::riskLevel(0), AppStrings::legendHealthy()),
          swatch(ColorRamp::riskLevel(1), AppStrings::severityInfo()),
          swatch(ColorRamp::riskLevel(2), AppStrings::severityWarning()),
          swatch(ColorRamp::riskLevel(3), AppStrings::severityCritical())}},
        {"tool: spools counted from 1; a tool beyond the scene's colours gets its categorical colour",
         ColorMode::tool,
         {},
         english,
         {swatch(RenderColor::fromBytes(255, 0, 0), AppStrings::legendSpool(1)),
          swatch(RenderColor::fromBytes(0, 0, 255), AppStrings::legendSpool(2)),
          swatch(ColorRamp::categorical(7), AppStrings::legendSpool(8))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColorLegend legend = base;
        legend.mode = c.mode;
        legend.kinds = c.kinds;
        EXPECT_EQ(legend.rows(c.locale), c.expected);
    }
    // Pins the wording itself, which the table cannot do because it takes its labels from this
    // same function. The argument is the number shown, already shifted from the tool index.
    EXPECT_EQ(AppStrings::legendSpool(1), QStringLiteral("Bobine 1"));
}

TEST(ColorLegend, SpeedTextOfAnUnobservedRange)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Feed rates per minute, shown per second.
    EXPECT_EQ(ColorLegend::speedText(0.0f, english), QStringLiteral("0 mm/s"));
    EXPECT_EQ(ColorLegend::speedText(60.0f, english), QStringLiteral("1 mm/s"));
    // -150 / 60 = -2.5 goes to -3, away from zero; rounding halves up would give -2.
    EXPECT_EQ(ColorLegend::speedText(-150.0f, english), QStringLiteral("-3 mm/s"));
}

TEST(ColorLegend, RampRunsThroughElevenViridisStops)
{
    const std::vector<QColor> colors = ColorLegend::rampColors();
    ASSERT_EQ(colors.size(), 11u);
    EXPECT_EQ(colors.front(), toQColor(ColorRamp::viridis(0.0f)));
    EXPECT_EQ(colors.back(), toQColor(ColorRamp::viridis(1.0f)));
}

TEST(ColorLegendCard, SizesItselfToItsRows)
{
    test::ensureApplication();
    ColorLegendCard card;
    ColorLegend legend;
    legend.mode = ColorMode::risk;
    card.setLegend(legend);
    EXPECT_EQ(card.rows().size(), 4u);
    // Taken while the four risk rows are showing, because the next setLegend changes the hint. The
    // single filament row must then ask for less height.
    const QSize risk = card.sizeHint();
    legend.mode = ColorMode::filament;
    card.setLegend(legend);
    EXPECT_LT(card.sizeHint().height(), risk.height());
    // With this attribute Qt lets mouse events pass the card by, so it does not block the pointer
    // for what lies beneath.
    EXPECT_TRUE(card.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(card.accessibleName(), AppStrings::legendTitle());
}

TEST(ColorModePicker, OnlyTheUsersChoiceWritesTheMode)
{
    test::ensureApplication();
    ColorModePicker picker;
    QSignalSpy chosen(&picker, &ColorModePicker::modeChosen);
    // The mode is set before there is a segment to select. The picker has to remember it and
    // select index 2 once the list arrives.
    picker.setMode(ColorMode::speed);
    picker.setModes({ColorMode::filament, ColorMode::movement, ColorMode::speed, ColorMode::layer});
    ASSERT_EQ(picker.control().count(), 4);
    EXPECT_EQ(picker.control().selected(), 2);
    EXPECT_EQ(picker.control().button(0)->text(), AppStrings::colorModeFilament());

    // A new list of modes never writes the mode, even when the selected one goes away.
    picker.setModes({ColorMode::filament, ColorMode::movement});
    // Speed is not in this list, so no segment is selected, yet the mode stays speed. That is what
    // lets the next list, which has speed again, select index 2.
    EXPECT_EQ(picker.control().selected(), -1);
    EXPECT_EQ(picker.mode(), ColorMode::speed);
    picker.setModes({ColorMode::filament, ColorMode::movement, ColorMode::speed, ColorMode::layer, ColorMode::risk});
    EXPECT_EQ(picker.control().selected(), 2);
    EXPECT_EQ(chosen.count(), 0);

    // click() emits before it returns, so the spy can be read at once. Index 4 is risk in the list
    // set above.
    picker.control().button(4)->click();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<ColorMode>(), ColorMode::risk);
    EXPECT_EQ(picker.mode(), ColorMode::risk);
}

TEST(ColorModePicker, TitlesOfEveryMode)
{
    struct Case {
        ColorMode mode;
        const char16_t* key;
    };
    // The tool mode's key ends in Spool, so a key cannot be derived from the enumerator's name.
    for (const Case& c :
         {Case{ColorMode::filament, u"colorModeFilament"}, Case{ColorMode::movement, u"colorModeMovement"},
          Case{ColorMode::speed, u"colorModeSpeed"}, Case{ColorMode::layer, u"colorModeLayer"},
          Case{ColorMode::risk, u"colorModeRisk"}, Case{ColorMode::tool, u"colorModeSpool"}}) {
        SCOPED_TRACE(QStringView(c.key).toString().toStdString());
        EXPECT_EQ(ColorModePicker::titleKey(c.mode), QStringView(c.key));
    }
}

TEST(SegmentedControl, TitlesAndTipsShowAsTheTextTheyAre)
{
    test::ensureApplication();
    SegmentedControl control;
    control.setSegments({{QStringLiteral("Noir & blanc"), {}, QStringLiteral("<b>gras</b>")},
                         {QStringLiteral("Plain"), {}, QStringLiteral("A & B")}});
    ASSERT_EQ(control.count(), 2);
    // Qt reads a single & in button text as a shortcut marker, so it is doubled to show one. The
    // accessible name keeps the single &.
    EXPECT_EQ(control.button(0)->text(), QStringLiteral("Noir && blanc"));
    EXPECT_EQ(control.button(0)->accessibleName(), QStringLiteral("Noir & blanc"));
    // Qt would render a tip that looks like HTML as rich text, so it is escaped and wrapped in a
    // paragraph, and the tags show literally. The second tip does not look like HTML and stays as
    // it is.
    EXPECT_EQ(control.button(0)->toolTip(), QStringLiteral("<p>&lt;b&gt;gras&lt;/b&gt;</p>"));
    EXPECT_EQ(control.button(1)->toolTip(), QStringLiteral("A & B"));
    control.setSelected(1);
    EXPECT_EQ(control.selected(), 1);
    control.setSelected(-1);
    EXPECT_EQ(control.selected(), -1);
}
