/*
 * Derives fonts from a base font by factor or by points, with a floor on the size.
 */
#include "Stratavue/Components/FontScaling.h"

#include <algorithm>

namespace stratavue {

QFont scaledFont(const QFont& base, qreal factor, qreal minimumPoints, int minimumPixels)
{
    QFont font = base;
    // Qt answers -1 for the unit a font is not set in, so this test tells points from pixels.
    if (base.pointSizeF() > 0) {
        font.setPointSizeF(std::max(base.pointSizeF() * factor, minimumPoints));
    } else if (base.pixelSize() > 0) {
        font.setPixelSize(std::max(qRound(base.pixelSize() * factor), minimumPixels));
    }
    return font;
}

QFont smallerFont(const QFont& base, qreal points)
{
    QFont font = base;
    // With 2 points less, 10 becomes 8, while 8 stops at 7.
    font.setPointSizeF(std::max(7.0, base.pointSizeF() - points));
    return font;
}

QFont sheetTitleFont(const QFont& base, qreal factor)
{
    QFont font = scaledFont(base, factor);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace stratavue
