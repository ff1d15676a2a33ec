#include "Stratavue/Player/PlayerIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <numbers>

namespace stratavue {

namespace {

// Draws the symbol in a 24 × 24 design square.
void draw(QPainter& painter, PlayerIcon icon, const QColor& color)
{
    painter.setRenderHint(QPainter::Antialiasing);
    switch (icon) {
    case PlayerIcon::play: {
        QPainterPath triangle;
        triangle.moveTo(7, 4.5);
        triangle.lineTo(19.5, 12);
        triangle.lineTo(7, 19.5);
        triangle.closeSubpath();
        painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(color);
        painter.drawPath(triangle);
        break;
    }
    case PlayerIcon::pause:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(6, 4.5, 4.2, 15), 1.2, 1.2);
        painter.drawRoundedRect(QRectF(13.8, 4.5, 4.2, 15), 1.2, 1.2);
        break;
    case PlayerIcon::previous:
    case PlayerIcon::next: {
        const double sign = icon == PlayerIcon::previous ? 1.0 : -1.0;
        QPainterPath chevron;
        chevron.moveTo(12 + 3 * sign, 6);
        chevron.lineTo(12 - 3 * sign, 12);
        chevron.lineTo(12 + 3 * sign, 18);
        painter.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(chevron);
        break;
    }
    case PlayerIcon::stopAtRisks: {
        QPainterPath octagon;
        for (int i = 0; i < 8; ++i) {
            const double angle = (i * 45.0 + 22.5) * std::numbers::pi / 180.0;
            const QPointF corner(12 + 8.5 * std::cos(angle), 12 + 8.5 * std::sin(angle));
            if (i == 0)
                octagon.moveTo(corner);
            else
                octagon.lineTo(corner);
        }
        octagon.closeSubpath();
        painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(octagon);
        painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(12, 8), QPointF(12, 13));
        painter.drawPoint(QPointF(12, 16.3));
        break;
    }
    }
}

QPixmap render(PlayerIcon icon, const QColor& color, int size, double ratio)
{
    QPixmap pixmap(static_cast<int>(std::lround(size * ratio)), static_cast<int>(std::lround(size * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.scale(size / 24.0, size / 24.0);
    draw(painter, icon, color);
    return pixmap;
}

} // namespace

QIcon playerIcon(PlayerIcon icon, const QColor& color, int size)
{
    QIcon result;
    for (double ratio : {1.0, 2.0})
        result.addPixmap(render(icon, color, size, ratio));
    return result;
}

} // namespace stratavue
