/*
 * Scales the base font for the bars and, where digits differ in width, swaps in a fixed-pitch
 * font. The swap reads the size and weight of the font it is given, so apply it after caption or
 * callout.
 */
#include "Stratavue/Components/PlayerFonts.h"

#include "Stratavue/Components/FontScaling.h"

#include <QFontDatabase>
#include <QFontMetricsF>

namespace stratavue::PlayerFonts {

namespace {

bool hasTabularDigits(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        // Advances are fractional, so they are compared with a tolerance; one digit that differs
        // from the zero is enough to fail.
        if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(digit)), zero))
            return false;
    }
    return true;
}

} // namespace

QFont caption(const QFont& base) { return scaledFont(base, 0.85); }

QFont callout(const QFont& base)
{
    QFont font = scaledFont(base, 0.95);
    font.setWeight(QFont::Medium);
    return font;
}

QFont withTabularDigits(const QFont& font)
{
    if (hasTabularDigits(font))
        return font;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A font set in pixels answers -1 points, so its size is carried over in pixels instead.
    if (font.pointSizeF() > 0)
        fixed.setPointSizeF(font.pointSizeF());
    else
        fixed.setPixelSize(font.pixelSize());
    // Keeps the medium weight of a callout, which the system font would lose.
    fixed.setWeight(font.weight());
    return fixed;
}

} // namespace stratavue::PlayerFonts
