/*
 * Checks how risks are turned into the words, numbers, rows and colours the user sees. Small risks
 * are built by hand and passed to free functions, with the locale given explicitly, so nothing
 * here needs a window or a loaded print. The measure tests go from a single value to a value
 * against its limit, where the number of digits depends on both. The remaining tests cover how
 * risks are grouped into list rows and how they are merged into one level per segment for the
 * scene.
 */
#include "tests/StratavuePlayer/PlayerTestSupport.h"

#include "Stratavue/Analysis/RiskPresentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace stratavue;
using namespace stratavue::test;
namespace P = stratavue::RiskPresentation;

namespace {

// Fixed locales keep the expected texts independent of the machine's settings; the two differ in
// decimal and grouping signs.
const QLocale french(QLocale::French, QLocale::France);
const QLocale english(QLocale::English, QLocale::UnitedStates);

// Layer ranges count from 0 while the texts count from 1, so the default range {0, 0} reads as
// "Couche 1".
Risk riskOf(RiskKind kind, Severity severity, double measure, double threshold, LayerRange layers = {0, 0})
{
    Risk risk;
    risk.kind = kind;
    risk.severity = severity;
    risk.measure = measure;
    risk.threshold = threshold;
    risk.layerRange = layers;
    return risk;
}

} // namespace

TEST(RiskPresentation, MeasuresInTheKindsUnit)
{
    // Taken from the locale rather than typed, because the French grouping sign is a special space
    // that depends on the locale data.
    const QString frenchGroup = french.groupSeparator();
    struct Case {
        const char* name;
        RiskKind kind;
        double value;
        QString inFrench;
        QString inEnglish;
    };
    // The ties are values that binary floating point holds exactly (46.5, 12.25, 0.25, 1234.5), so
    // they really test rounding to even: 46.5 gives 46 but 47.5 gives 48, and 12.25 gives 12.2.
    // Lengths and flows drop a zero fraction, 12.0 becoming "12 mm", whereas an area keeps its
    // digit even at 0.0.
    const Case cases[] = {
        {"angle, whole degrees", RiskKind::overhang, 47.6, QStringLiteral("48°"), QStringLiteral("48°")},
        {"angle, a tie goes to even", RiskKind::overhang, 46.5, QStringLiteral("46°"), QStringLiteral("46°")},
        {"angle, the other tie", RiskKind::overhang, 47.5, QStringLiteral("48°"), QStringLiteral("48°")},
        {"length without fraction", RiskKind::bridge, 12.0, QStringLiteral("12 mm"), QStringLiteral("12 mm")},
        {"length with one digit, tie to even", RiskKind::thinWall, 12.25, QStringLiteral("12,2 mm"),
         QStringLiteral("12.2 mm")},
        {"area keeps its one digit", RiskKind::island, 0.04, QStringLiteral("0,0 mm²"), QStringLiteral("0.0 mm²")},
        {"area tie to even", RiskKind::bedAdhesion, 0.25, QStringLiteral("0,2 mm²"), QStringLiteral("0.2 mm²")},
        {"minutes and seconds", RiskKind::shortLayerTime, 75.0, QStringLiteral("1 min 15 s"),
         QStringLiteral("1 min 15 s")},
        {"zero seconds hidden", RiskKind::longLayer, 120.0, QStringLiteral("2 min"), QStringLiteral("2 min")},
        {"seconds alone, rounded", RiskKind::shortLayerTime, 7.4, QStringLiteral("7 s"), QStringLiteral("7 s")},
        {"speed with grouping", RiskKind::speedSpike, 1234.5,
         QStringLiteral("1") + frenchGroup + QStringLiteral("234 mm/s"), QStringLiteral("1,234 mm/s")},
        {"a count is a bare number", RiskKind::retractionSpike, 12.0, QStringLiteral("12"), QStringLiteral("12")},
        {"flow without fraction", RiskKind::flowSpike, 15.0, QStringLiteral("15 mm³/s"), QStringLiteral("15 mm³/s")},
        {"flow with one digit", RiskKind::flowSpike, 15.26, QStringLiteral("15,3 mm³/s"), QStringLiteral("15.3 mm³/s")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(P::formattedMeasure(c.value, c.kind, french), c.inFrench);
        EXPECT_EQ(P::formattedMeasure(c.value, c.kind, english), c.inEnglish);
    }
}

TEST(RiskPresentation, MeasureLinesLayersAndSpokenText)
{
    // 0.2 mm layers of 0.45 mm lines: a 55° wall leaves 63.5 % of each line over the air.
    const double limit = 100.0 * 0.2 * std::tan(55.0 * std::numbers::pi / 180.0) / 0.45;
    // The measure is a share of the line width in percent, not an angle. The angle follows from
    // its ratio to the limit: 80 / 63.47 × tan 55° is 1.8, whose arctangent is 60.95°, shown as
    // 61°.
    const Risk overhang = riskOf(RiskKind::overhang, Severity::warning, 80.0, limit);
    EXPECT_EQ(P::measureLine(overhang, 55.0, french), QStringLiteral("61° pour un seuil de 55°"));
    // For this kind the threshold field carries the median, so the sentence says "médiane" instead
    // of "seuil". The layers {4, 9} count from 0 and read as 5 to 10.
    const Risk retractions = riskOf(RiskKind::retractionSpike, Severity::info, 31.0, 6.0, {4, 9});
    EXPECT_EQ(P::measureLine(retractions, 55.0, french), QStringLiteral("31 pour une médiane de 6"));
    EXPECT_EQ(P::layerText(overhang), QStringLiteral("Couche 1"));
    EXPECT_EQ(P::layerText(retractions), QStringLiteral("Couches 5 à 10"));
    // The spoken text joins kind, severity, layers and measure in this order, reusing the same
    // layer and measure texts as the list.
    EXPECT_EQ(P::accessibilityText(overhang, 55.0, french),
              QStringLiteral("Surplomb, Avertissement, Couche 1, 61° pour un seuil de 55°"));
    EXPECT_EQ(P::symbolName(RiskKind::speedDrop), QStringLiteral("tortoise"));
    EXPECT_EQ(P::symbolName(RiskKind::bedAdhesion), QStringLiteral("square.grid.3x3.bottomleft.filled"));
    EXPECT_NE(P::tint(Severity::info), P::tint(Severity::critical));
    // Marks wear the scene's risk colours, so that they match what the scene draws.
    EXPECT_EQ(P::tint(Severity::info).rgb(), qRgb(63, 143, 214));
    EXPECT_EQ(P::tint(Severity::warning).rgb(), qRgb(232, 131, 58));
    EXPECT_EQ(P::tint(Severity::critical).rgb(), qRgb(217, 68, 63));
}

// An overhang reads as the lean it stands for, against the profile's angle the settings and the
// advice speak of: one limit whatever the layer's thickness and line width, and a whole line over
// the air a lean of at least the angle that line stands for.
TEST(RiskPresentation, OverhangsReadAsAnglesAgainstTheProfilesAngle)
{
    // Turns a lean into the share of the line left over the air, the inverse of what measureLine
    // has to do. At 62° it gives about 83.6 % for 0.2 mm layers and 41.8 % for 0.1 mm ones.
    const auto share = [](double thickness, double width, double degrees) {
        return 100.0 * thickness * std::tan(degrees * std::numbers::pi / 180.0) / width;
    };
    struct Case {
        const char* name;
        double measure;
        double threshold;
        QString line;
    };
    // Thickness and width cancel out in the ratio of measure to threshold, which is why the first
    // two cases read alike. A share of 100 % is the most there can be, so it only gives a lower
    // bound: 100 / 63.47 × tan 55° is 2.25, or 66°, hence "ou plus". At 55.2° both sides would
    // round to 55°, so each gets one more digit.
    const Case cases[] = {
        {"0.2 mm layers, 0.45 mm lines", share(0.2, 0.45, 62.0), share(0.2, 0.45, 55.0),
         QStringLiteral("62° pour un seuil de 55°")},
        {"0.1 mm layers: another share, the same limit", share(0.1, 0.45, 62.0), share(0.1, 0.45, 55.0),
         QStringLiteral("62° pour un seuil de 55°")},
        {"the whole line hangs", 100.0, share(0.2, 0.45, 55.0), QStringLiteral("66° ou plus pour un seuil de 55°")},
        {"just past the limit", share(0.2, 0.45, 55.2), share(0.2, 0.45, 55.0),
         QStringLiteral("55,2° pour un seuil de 55,0°")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(P::measureLine(riskOf(RiskKind::overhang, Severity::warning, c.measure, c.threshold), 55.0, french),
                  c.line);
    }
}

// A measure that differs from its limit never reads as the limit: digits are added until the two
// texts differ, the same to both; equal values keep the kind's own digits.
TEST(RiskPresentation, AMeasureShowsTheDigitsThatSetItApartFromItsLimit)
{
    struct Case {
        const char* name;
        RiskKind kind;
        double measure;
        double threshold;
        QString line;
    };
    // For 15.04 against 15.0, no digit and one digit both give equal texts, so two are used on
    // both sides: 15,04 and 15,00. With 15.3 the kind's own format already differs, and the limit
    // stays a plain 15. The search stops at three digits, so 180.00001 still reads like its limit
    // there.
    const Case cases[] = {
        {"flow", RiskKind::flowSpike, 15.04, 15.0, QStringLiteral("15,04 mm³/s pour un seuil de 15,00 mm³/s")},
        {"low flow", RiskKind::flowSpike, 2.03, 2.01, QStringLiteral("2,03 mm³/s pour un seuil de 2,01 mm³/s")},
        {"one digit is enough", RiskKind::flowSpike, 15.3, 15.0,
         QStringLiteral("15,3 mm³/s pour un seuil de 15 mm³/s")},
        {"speed", RiskKind::speedSpike, 180.4, 180.0, QStringLiteral("180,4 mm/s pour un seuil de 180,0 mm/s")},
        {"length", RiskKind::thinWall, 0.98, 1.0, QStringLiteral("0,98 mm pour un seuil de 1,00 mm")},
        {"equal values", RiskKind::speedSpike, 180.0, 180.0, QStringLiteral("180 mm/s pour un seuil de 180 mm/s")},
        {"three digits at most", RiskKind::speedSpike, 180.00001, 180.0,
         QStringLiteral("180,000 mm/s pour un seuil de 180,000 mm/s")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(P::measureLine(riskOf(c.kind, Severity::warning, c.measure, c.threshold), 55.0, french), c.line);
    }
}

// Criticals and warnings come first, each as found; the infos of one kind share one row, placed
// where their first was found among the infos, and spanning their layers.
TEST(RiskPresentation, InfosOfOneKindShareARowAfterTheWarnings)
{
    // The order is mixed on purpose: the critical comes after the warning, and the three seam
    // infos are scattered among the others.
    const std::vector<Risk> risks{
        riskOf(RiskKind::seam, Severity::info, 0, 0, {2, 2}),
        riskOf(RiskKind::overhang, Severity::warning, 0, 0, {5, 5}),
        riskOf(RiskKind::seam, Severity::info, 0, 0, {7, 9}),
        riskOf(RiskKind::longLayer, Severity::info, 0, 0, {3, 3}),
        riskOf(RiskKind::bridge, Severity::critical, 0, 0, {8, 8}),
        riskOf(RiskKind::seam, Severity::info, 0, 0, {1, 1}),
    };
    // An empty filter lets every risk through. The members of a row are indices into the risks
    // passed in, not copies.
    const std::vector<P::ListedRow> rows = P::listedRows(risks, {});
    ASSERT_EQ(rows.size(), 4u);
    // The critical at index 4 goes ahead of the warning at index 1, although it was found later.
    EXPECT_EQ(rows[0].members, std::vector<std::size_t>{4});
    EXPECT_EQ(rows[1].members, std::vector<std::size_t>{1});
    // The outer parentheses are needed: without them the preprocessor would split the braced list
    // at its commas into extra macro arguments.
    EXPECT_EQ(rows[2].members, (std::vector<std::size_t>{0, 2, 5}));
    // The union of {2, 2}, {7, 9} and {1, 1}: the lowest first layer and the highest last one,
    // even though layers 3 to 6 have no seam risk.
    EXPECT_EQ(rows[2].layers, (LayerRange{1, 9}));
    EXPECT_EQ(P::layerText(rows[2]), QStringLiteral("Couches 2 à 10"));
    EXPECT_TRUE(rows[2].isGroup());
    EXPECT_EQ(rows[3].members, std::vector<std::size_t>{3});
    EXPECT_FALSE(rows[3].isGroup());

    // A filter keeps only what it shows.
    const auto infosOnly = P::listedRows(risks, [](const Risk& risk) { return risk.severity == Severity::info; });
    ASSERT_EQ(infosOnly.size(), 2u);
    EXPECT_EQ(infosOnly[0].members.size(), 3u);
}

// Levels rise with severity: 1 for info, 2 for warning, 3 for critical. A segment named by several
// risks takes the highest of them.
TEST(RiskPresentation, OverlayKeepsTheHighestLevelPerSegment)
{
    auto withSegments = [](Severity severity, std::vector<SegmentRef> segments) {
        Risk risk = riskOf(RiskKind::overhang, severity, 0, 0);
        risk.segments = std::move(segments);
        return risk;
    };
    const Risk warning = withSegments(Severity::warning, {SegmentRef(2, 7), SegmentRef(3, 1)});
    const Risk critical = withSegments(Severity::critical, {SegmentRef(2, 7)});
    // The same segment twice within one risk must count once in the overlay's size.
    const Risk info = withSegments(Severity::info, {SegmentRef(5, 0), SegmentRef(5, 0)});
    const Risk none = withSegments(Severity::critical, {});

    EXPECT_TRUE(P::makeRiskOverlay({}).isEmpty());
    // Both orders have to give the same overlay. If the last risk simply won, segment (2, 7) would
    // come out as a warning in the reversed order.
    for (const auto& order :
         {std::vector<Risk>{warning, critical, info, none}, std::vector<Risk>{none, info, critical, warning}}) {
        const RiskOverlay overlay = P::makeRiskOverlay(order);
        EXPECT_EQ(overlay.level(2, 7), 3);
        EXPECT_EQ(overlay.level(3, 1), 2);
        EXPECT_EQ(overlay.level(5, 0), 1);
        // Three distinct segments remain of the five references, and the risk without segments
        // adds none.
        EXPECT_EQ(overlay.size(), 3u);
    }
}
