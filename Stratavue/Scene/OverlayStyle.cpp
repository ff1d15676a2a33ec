#include "Stratavue/Scene/OverlayStyle.h"

#include "Stratavue/Components/FontScaling.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace stratavue::OverlayStyle {

namespace {

// Overlay texts stay legible over the scene however small the base font.
QFont scaled(const QFont& base, qreal factor) { return scaledFont(base, factor, 6.0, 8); }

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
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(edge, 1.0));
    painter.drawPath(path);
}

} // namespace stratavue::OverlayStyle
