/*
 * Derives text sizes from a base font by one factor per role, with a floor below which no role
 * shrinks. The base is copied, so its family, slant and other traits carry over.
 * withTabularDigits() is a separate step for figures, which keeps the size and weight it is given.
 */
#include "Stratavue/Components/TextRole.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>

namespace stratavue {

namespace {

// The floors hold for the body too: a caption from 8 points would be 6.8 and becomes 7, and a
// 6-point body also becomes 7.
constexpr qreal minimumPoints = 7.0;
constexpr int minimumPixels = 8;

qreal sizeFactor(TextRole role)
{
    switch (role) {
    case TextRole::caption:
        return 0.85;
    case TextRole::callout:
        return 0.95;
    case TextRole::body:
        return 1.0;
    case TextRole::title:
        return 1.25;
    case TextRole::largeTitle:
        return 1.5;
    }
    return 1.0;
}

// Titles are semibold; the other roles keep the weight of the font they come from.
QFont::Weight defaultWeight(TextRole role, const QFont& base)
{
    return role == TextRole::title || role == TextRole::largeTitle ? QFont::DemiBold : base.weight();
}

// Compares the advances of 1 to 9 with that of 0; a single one that differs settles it.
bool hasTabularDigits(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(digit)), zero))
            return false;
    }
    return true;
}

} // namespace

QFont textFont(TextRole role, const QFont& base) { return textFont(role, base, defaultWeight(role, base)); }

QFont textFont(TextRole role, const QFont& base, QFont::Weight weight)
{
    QFont font = base;
    const qreal factor = sizeFactor(role);
    // A font is set either in points or in pixels; the other size reads -1.
    if (base.pointSizeF() > 0)
        font.setPointSizeF(std::max(base.pointSizeF() * factor, minimumPoints));
    else if (base.pixelSize() > 0)
        font.setPixelSize(std::max(qRound(base.pixelSize() * factor), minimumPixels));
    font.setWeight(weight);
    return font;
}

QFont withTabularDigits(const QFont& font)
{
    if (hasTabularDigits(font))
        return font;
    // Only size and weight are carried over; family and slant come from the system font.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (font.pointSizeF() > 0)
        fixed.setPointSizeF(font.pointSizeF());
    else
        fixed.setPixelSize(font.pixelSize());
    fixed.setWeight(font.weight());
    return fixed;
}

} // namespace stratavue
