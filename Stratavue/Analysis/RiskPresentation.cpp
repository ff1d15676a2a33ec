#include "Stratavue/Analysis/RiskPresentation.h"

#include "GcodeRender/ColorRamp.h"
#include "Stratavue/Analysis/AnalysisStrings.h"
#include "Stratavue/Components/RenderColorConversion.h"
#include "Stratavue/Model/AppStrings.h"

#include <QStringList>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace stratavue::RiskPresentation {

namespace {

// The value rounded to `digits` fraction digits, ties to even on the exact binary value.
double roundedToDigits(double value, int digits)
{
    std::array<char, 512> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size() - 1, value, std::chars_format::fixed, digits);
    if (result.ec != std::errc()) {
        return value;
    }
    *result.ptr = '\0';
    const double rounded = std::strtod(buffer.data(), nullptr);
    return rounded == 0.0 ? 0.0 : rounded; // no "-0"
}

// Exactly `digits` fraction digits in the locale's form.
QString fixed(double value, int digits, const QLocale& locale)
{
    if (!std::isfinite(value)) {
        return locale.toString(value);
    }
    return locale.toString(roundedToDigits(value, digits), 'f', digits);
}

// At most one fraction digit, none when it would be a zero.
QString upToOneDigit(double value, const QLocale& locale)
{
    if (!std::isfinite(value)) {
        return locale.toString(value);
    }
    const double rounded = roundedToDigits(value, 1);
    return locale.toString(rounded, 'f', rounded == std::trunc(rounded) ? 0 : 1);
}

// Minutes and seconds, zero units hidden, the seconds rounded to a whole number.
QString durationText(double seconds, const QLocale& locale)
{
    if (!std::isfinite(seconds) || std::abs(seconds) > 9.0e15) {
        return locale.toString(seconds);
    }
    const auto whole = static_cast<std::int64_t>(std::nearbyint(std::abs(seconds)));
    const std::int64_t minutes = whole / 60;
    const std::int64_t rest = whole % 60;
    QStringList parts;
    if (minutes > 0) {
        parts.push_back(AppStrings::measureMinutes(minutes));
    }
    if (rest > 0 || minutes == 0) {
        parts.push_back(AppStrings::measureSeconds(rest));
    }
    const QString text = parts.join(QLatin1Char(' '));
    return seconds < 0 && whole > 0 ? locale.negativeSign() + text : text;
}

} // namespace

QString symbolName(RiskKind kind)
{
    switch (kind) {
    case RiskKind::overhang:
        return QStringLiteral("triangle.righthalf.filled");
    case RiskKind::bridge:
        return QStringLiteral("arrow.left.and.right");
    case RiskKind::island:
        return QStringLiteral("circle.dotted");
    case RiskKind::shortLayerTime:
        return QStringLiteral("thermometer.high");
    case RiskKind::thinWall:
        return QStringLiteral("rectangle.compress.vertical");
    case RiskKind::seam:
        return QStringLiteral("line.diagonal");
    case RiskKind::speedSpike:
        return QStringLiteral("hare");
    case RiskKind::retractionSpike:
        return QStringLiteral("arrow.up.and.down.circle");
    case RiskKind::longLayer:
        return QStringLiteral("hourglass");
    case RiskKind::speedDrop:
        return QStringLiteral("tortoise");
    case RiskKind::flowSpike:
        return QStringLiteral("drop.triangle");
    case RiskKind::bedAdhesion:
        return QStringLiteral("square.grid.3x3.bottomleft.filled");
    }
    return QStringLiteral("exclamationmark.triangle");
}

QString formattedMeasure(double value, RiskKind kind, const QLocale& locale)
{
    switch (kind) {
    case RiskKind::overhang:
        return AppStrings::measureShare(fixed(value, 0, locale));
    case RiskKind::bridge:
    case RiskKind::thinWall:
    case RiskKind::seam:
        return AppStrings::millimetres(upToOneDigit(value, locale));
    case RiskKind::island:
    case RiskKind::bedAdhesion:
        return AppStrings::squareMillimetres(fixed(value, 1, locale));
    case RiskKind::shortLayerTime:
    case RiskKind::longLayer:
        return durationText(value, locale);
    case RiskKind::speedSpike:
    case RiskKind::speedDrop:
        return AppStrings::measureSpeed(fixed(value, 0, locale));
    case RiskKind::retractionSpike:
        return fixed(value, 0, locale);
    case RiskKind::flowSpike:
        return AppStrings::measureFlow(upToOneDigit(value, locale));
    }
    return fixed(value, 0, locale);
}

QString measureLine(const Risk& risk, const QLocale& locale)
{
    const QString measure = formattedMeasure(risk.measure, risk.kind, locale);
    const QString threshold = formattedMeasure(risk.threshold, risk.kind, locale);
    return AppStrings::text(isStatistical(risk.kind) ? QStringView(u"riskAgainstMedian")
                                                     : QStringView(u"riskAgainstThreshold"),
                            {measure, threshold});
}

QString layerText(const Risk& risk)
{
    return AppStrings::riskLayerRange(std::int64_t(risk.layerRange.lower) + 1, std::int64_t(risk.layerRange.upper) + 1);
}

QString accessibilityText(const Risk& risk, const QLocale& locale)
{
    return QStringList{AppStrings::title(risk.kind), AppStrings::title(risk.severity), layerText(risk),
                       measureLine(risk, locale)}
        .join(QStringLiteral(", "));
}

QColor tint(Severity severity)
{
    // The scene's own risk colours, so that a mark matches what the scene draws.
    return toQColor(ColorRamp::riskLevel(static_cast<std::uint8_t>(static_cast<int>(severity) + 1)));
}

RiskOverlay makeRiskOverlay(std::span<const Risk> risks)
{
    std::size_t count = 0;
    for (const Risk& risk : risks) {
        count += risk.segments.size();
    }
    std::vector<RiskOverlay::Entry> entries;
    entries.reserve(count);
    for (const Risk& risk : risks) {
        const auto level = static_cast<std::uint8_t>(static_cast<int>(risk.severity) + 1);
        for (const SegmentRef& ref : risk.segments) {
            entries.push_back(RiskOverlay::Entry{RiskOverlay::key(ref.layer, ref.index), level});
        }
    }
    return RiskOverlay(std::move(entries));
}

} // namespace stratavue::RiskPresentation
