/*
 * Gives the player's overlays their fonts, text colours and translucent panel, all derived from
 * the caller's font and palette so that they follow the theme.
 */
#include "Stratavue/Player/OverlayStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace stratavue::OverlayStyle {

namespace {

QFont scaled(const QFont& base, qreal factor)
{
    QFont font = base;
    if (base.pointSizeF() > 0) {
        font.setPointSizeF(std::max(base.pointSizeF() * factor, 6.0));
    } else if (base.pixelSize() > 0) {
        font.setPixelSize(std::max(static_cast<int>(base.pixelSize() * factor), 8));
    }
    return font;
}

} // namespace

QFont captionFont(const QFont& base) { return scaled(base, 0.92); }

QFont caption2Font(const QFont& base) { return scaled(base, 0.85); }

QColor primaryText(const QPalette& palette) { return palette.color(QPalette::WindowText); }

QColor secondaryText(const QPalette& palette)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.7f);
    return color;
}

void paintMaterial(QPainter& painter, const QRectF& rect, qreal cornerRadius, const QPalette& palette)
{
    QColor fill = palette.color(QPalette::Window);
    fill.setAlphaF(static_cast<float>(materialOpacity));
    QColor edge = palette.color(QPalette::WindowText);
    edge.setAlphaF(0.15f);
    QPainterPath path;
    // The half-pixel inset keeps the one-wide outline, which is centred on the path, inside rect.
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(edge, 1.0));
    painter.drawPath(path);
}

} // namespace stratavue::OverlayStyle
