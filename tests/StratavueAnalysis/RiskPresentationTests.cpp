#include "tests/StratavuePlayer/PlayerTestSupport.h"

#include "Stratavue/Analysis/RiskPresentation.h"

#include <gtest/gtest.h>

using namespace stratavue;
using namespace stratavue::test;
namespace P = stratavue::RiskPresentation;

namespace {

const QLocale french(QLocale::French, QLocale::France);
const QLocale english(QLocale::English, QLocale::UnitedStates);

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
    const QString frenchGroup = french.groupSeparator();
    struct Case {
        const char* name;
        RiskKind kind;
        double value;
        QString inFrench;
        QString inEnglish;
    };
    const Case cases[] = {
        {"unsupported share, whole per cent", RiskKind::overhang, 47.6, QStringLiteral("48 %"), QStringLiteral("48 %")},
        {"share, a tie goes to even", RiskKind::overhang, 46.5, QStringLiteral("46 %"), QStringLiteral("46 %")},
        {"share, the other tie", RiskKind::overhang, 47.5, QStringLiteral("48 %"), QStringLiteral("48 %")},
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
    const Risk overhang = riskOf(RiskKind::overhang, Severity::warning, 47.6, 45.0);
    EXPECT_EQ(P::measureLine(overhang, french), QStringLiteral("48 % pour un seuil de 45 %"));
    const Risk retractions = riskOf(RiskKind::retractionSpike, Severity::info, 31.0, 6.0, {4, 9});
    EXPECT_EQ(P::measureLine(retractions, french), QStringLiteral("31 pour une médiane de 6"));
    EXPECT_EQ(P::layerText(overhang), QStringLiteral("Couche 1"));
    EXPECT_EQ(P::layerText(retractions), QStringLiteral("Couches 5 à 10"));
    EXPECT_EQ(P::accessibilityText(overhang, french),
              QStringLiteral("Surplomb, Avertissement, Couche 1, 48 % pour un seuil de 45 %"));
    EXPECT_EQ(P::symbolName(RiskKind::speedDrop), QStringLiteral("tortoise"));
    EXPECT_EQ(P::symbolName(RiskKind::bedAdhesion), QStringLiteral("square.grid.3x3.bottomleft.filled"));
    EXPECT_NE(P::tint(Severity::info), P::tint(Severity::critical));
    // Marks wear the scene's risk colours, so that they match what the scene draws.
    EXPECT_EQ(P::tint(Severity::info).rgb(), qRgb(63, 143, 214));
    EXPECT_EQ(P::tint(Severity::warning).rgb(), qRgb(232, 131, 58));
    EXPECT_EQ(P::tint(Severity::critical).rgb(), qRgb(217, 68, 63));
}

TEST(RiskPresentation, OverlayKeepsTheHighestLevelPerSegment)
{
    auto withSegments = [](Severity severity, std::vector<SegmentRef> segments) {
        Risk risk = riskOf(RiskKind::overhang, severity, 0, 0);
        risk.segments = std::move(segments);
        return risk;
    };
    const Risk warning = withSegments(Severity::warning, {SegmentRef(2, 7), SegmentRef(3, 1)});
    const Risk critical = withSegments(Severity::critical, {SegmentRef(2, 7)});
    const Risk info = withSegments(Severity::info, {SegmentRef(5, 0), SegmentRef(5, 0)});
    const Risk none = withSegments(Severity::critical, {});

    EXPECT_TRUE(P::makeRiskOverlay({}).isEmpty());
    for (const auto& order :
         {std::vector<Risk>{warning, critical, info, none}, std::vector<Risk>{none, info, critical, warning}}) {
        const RiskOverlay overlay = P::makeRiskOverlay(order);
        EXPECT_EQ(overlay.level(2, 7), 3);
        EXPECT_EQ(overlay.level(3, 1), 2);
        EXPECT_EQ(overlay.level(5, 0), 1);
        EXPECT_EQ(overlay.size(), 3u);
    }
}
