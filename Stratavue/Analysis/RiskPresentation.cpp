#include "Stratavue/Analysis/RiskPresentation.h"

#include "GcodeRender/ColorRamp.h"
#include "Stratavue/Analysis/AnalysisStrings.h"
#include "Stratavue/Components/RenderColorConversion.h"
#include "Stratavue/Model/AppStrings.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <numbers>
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
    return formattedMeasure(value, kind, 0, locale);
}

QString formattedMeasure(double value, RiskKind kind, int extraDigits, const QLocale& locale)
{
    // Past the kind's own digits, `extraDigits` more: for a number with 0 to 1 digits, exactly
    // 1 + extraDigits.
    const auto upToOne = [&](double number) {
        return extraDigits > 0 ? fixed(number, 1 + extraDigits, locale) : upToOneDigit(number, locale);
    };
    switch (kind) {
    case RiskKind::overhang:
        return AppStrings::measureDegrees(fixed(value, extraDigits, locale));
    case RiskKind::bridge:
    case RiskKind::thinWall:
    case RiskKind::seam:
        return AppStrings::millimetres(upToOne(value));
    case RiskKind::island:
    case RiskKind::bedAdhesion:
        return AppStrings::squareMillimetres(fixed(value, 1 + extraDigits, locale));
    case RiskKind::shortLayerTime:
    case RiskKind::longLayer:
        return durationText(value, locale);
    case RiskKind::speedSpike:
    case RiskKind::speedDrop:
        return AppStrings::measureSpeed(fixed(value, extraDigits, locale));
    case RiskKind::retractionSpike:
        return fixed(value, 0, locale);
    case RiskKind::flowSpike:
        return AppStrings::measureFlow(upToOne(value));
    }
    return fixed(value, 0, locale);
}

OverhangAngles overhangAngles(const Risk& risk, double maximumOverhangAngle)
{
    // The detector measures how much of the outermost line's width has nothing under it, against
    // the share a wall leaning by the profile's angle leaves in the air: thickness × tan(angle)
    // over the line width. So the measured share stands for a wall stepping out share / limit times
    // as far per layer, whose lean is atan(share / limit × tan(angle)). A share of the whole line
    // is capped there: the wall leans at least that much.
    const double limitAngle = std::clamp(maximumOverhangAngle, 0.0, 89.9);
    OverhangAngles angles{risk.measure, limitAngle, false};
    if (!(risk.threshold > 0.0) || !std::isfinite(risk.measure) || !std::isfinite(risk.threshold))
        return angles;
    constexpr double degree = std::numbers::pi / 180.0;
    const double step = risk.measure / risk.threshold * std::tan(limitAngle * degree);
    angles.measure = std::atan(std::max(step, 0.0)) / degree;
    angles.atLeast = risk.measure >= 100.0;
    return angles;
}

QString measureLine(const Risk& risk, double maximumOverhangAngle, const QLocale& locale)
{
    double measure = risk.measure;
    double threshold = risk.threshold;
    bool atLeast = false;
    if (risk.kind == RiskKind::overhang) {
        const OverhangAngles angles = overhangAngles(risk, maximumOverhangAngle);
        measure = angles.measure;
        threshold = angles.threshold;
        atLeast = angles.atLeast;
    }
    // A measure that differs from its limit reads so: digits are added, up to three, until the
    // two texts differ ("15,04 mm³/s pour un seuil de 15,00 mm³/s").
    QString measureText = formattedMeasure(measure, risk.kind, locale);
    QString thresholdText = formattedMeasure(threshold, risk.kind, locale);
    for (int extra = 1; extra <= 3 && measureText == thresholdText && measure != threshold; ++extra) {
        measureText = formattedMeasure(measure, risk.kind, extra, locale);
        thresholdText = formattedMeasure(threshold, risk.kind, extra, locale);
    }
    if (atLeast)
        measureText = AppStrings::measureAtLeast(measureText);
    return AppStrings::text(isStatistical(risk.kind) ? QStringView(u"riskAgainstMedian")
                                                     : QStringView(u"riskAgainstThreshold"),
                            {measureText, thresholdText});
}

std::vector<ListedRow> listedRows(std::span<const Risk> risks, const std::function<bool(const Risk&)>& shown)
{
    std::vector<ListedRow> rows;
    std::vector<std::pair<RiskKind, std::size_t>> infoRows; // each info kind's row in `infos`
    std::vector<ListedRow> infos;
    const auto add = [&](std::vector<ListedRow>& into, std::size_t position) {
        const Risk& risk = risks[position];
        into.push_back({{position}, risk.layerRange});
    };
    for (const Severity severity : {Severity::critical, Severity::warning}) {
        for (std::size_t position = 0; position < risks.size(); ++position) {
            if (risks[position].severity == severity && (!shown || shown(risks[position])))
                add(rows, position);
        }
    }
    for (std::size_t position = 0; position < risks.size(); ++position) {
        const Risk& risk = risks[position];
        if (risk.severity != Severity::info || (shown && !shown(risk)))
            continue;
        const auto found =
            std::find_if(infoRows.begin(), infoRows.end(), [&](const auto& entry) { return entry.first == risk.kind; });
        if (found == infoRows.end()) {
            infoRows.emplace_back(risk.kind, infos.size());
            add(infos, position);
            continue;
        }
        ListedRow& row = infos[found->second];
        row.members.push_back(position);
        row.layers.lower = std::min(row.layers.lower, risk.layerRange.lower);
        row.layers.upper = std::max(row.layers.upper, risk.layerRange.upper);
    }
    rows.insert(rows.end(), std::make_move_iterator(infos.begin()), std::make_move_iterator(infos.end()));
    return rows;
}

QString layerText(const ListedRow& row)
{
    return AppStrings::riskLayerRange(std::int64_t(row.layers.lower) + 1, std::int64_t(row.layers.upper) + 1);
}

QString layerText(const Risk& risk)
{
    return AppStrings::riskLayerRange(std::int64_t(risk.layerRange.lower) + 1, std::int64_t(risk.layerRange.upper) + 1);
}

QString accessibilityText(const Risk& risk, double maximumOverhangAngle, const QLocale& locale)
{
    return QStringList{AppStrings::title(risk.kind), AppStrings::title(risk.severity), layerText(risk),
                       measureLine(risk, maximumOverhangAngle, locale)}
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
