/*
 * Fills and outlines one rounded path for the overlay cards.
 */
#include "Stratavue/Scene/OverlayStyle.h"

#include "Stratavue/Components/ToneRole.h"

#include <QPainter>
#include <QPainterPath>

namespace stratavue::OverlayStyle {

void paintMaterial(QPainter& painter, const QRectF& rect, qreal cornerRadius, const QPalette& palette)
{
    QPainterPath path;
    // Half a pixel inwards, so the edge's one-pixel pen stays within `rect`.
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(path, tone(ToneRole::veil, palette));
    painter.setPen(QPen(tone(ToneRole::hairline, palette), 1.0));
    painter.drawPath(path);
}

} // namespace stratavue::OverlayStyle
