/*
 * Draws the interface symbols with QPainter and packs them into QIcon objects. It holds two
 * separate sets: one on a 32-unit grid, inked from the application palette in four sizes, and one
 * on a 24-unit square, in the caller's colour at two pixel ratios. Both take the same path: a
 * transparent pixmap, a painter scaled to the design grid, then a switch that draws the symbol.
 * The ink is fixed when an icon is made, so a change of palette or colour needs a new icon.
 */
#include "Stratavue/Player/PlayerIcons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace stratavue::PlayerIcons {

namespace {

constexpr int canvas = 32;  // drawn on a 32 × 32 grid, scaled by the icon engine

// The barbs lie 5 units behind the tip. A direction of 1 points right: the tip (24, 16) has its
// barbs at (19, 11) and (19, 21). A direction of -1 mirrors them to point left.
void arrowHead(QPainterPath& path, QPointF tip, qreal direction) {
    path.moveTo(tip + QPointF(-5.0 * direction, -5.0));
    path.lineTo(tip);
    path.lineTo(tip + QPointF(-5.0 * direction, 5.0));
}

void draw(QPainter& p, Symbol symbol, const QColor& ink) {
    // The width is in grid units and scales with the icon: about 1.1 pixels at size 16, 3.3 at
    // size 48.
    QPen pen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (symbol) {
    case Symbol::sidebarLeading:
    case Symbol::sidebarTrailing: {
        p.drawRoundedRect(QRectF(4, 7, 24, 18), 3, 3);
        // Either way the divider stands 8 units in from its side of the frame, which spans 4 to
        // 28.
        const qreal x = symbol == Symbol::sidebarLeading ? 12 : 20;
        p.drawLine(QPointF(x, 7), QPointF(x, 25));
        break;
    }
    case Symbol::cube: {
        QPainterPath path;
        path.moveTo(16, 4);
        path.lineTo(27, 10);
        path.lineTo(27, 22);
        path.lineTo(16, 28);
        path.lineTo(5, 22);
        path.lineTo(5, 10);
        path.closeSubpath();
        // The closed hexagon is the outline; these open strokes add the three inner edges, which
        // meet at (16, 16).
        path.moveTo(5, 10);
        path.lineTo(16, 16);
        path.lineTo(27, 10);
        path.moveTo(16, 16);
        path.lineTo(16, 28);
        p.drawPath(path);
        break;
    }
    case Symbol::square: p.drawRoundedRect(QRectF(6, 6, 20, 20), 2, 2); break;
    case Symbol::rectangle: p.drawRoundedRect(QRectF(4, 9, 24, 14), 2, 2); break;
    case Symbol::scissors: {
        p.drawEllipse(QPointF(9, 23), 4, 4);
        p.drawEllipse(QPointF(23, 23), 4, 4);
        // Each blade starts at about the rim of its ring and leans to the other side, so the two
        // cross above the rings.
        p.drawLine(QPointF(11.5, 20), QPointF(24, 4));
        p.drawLine(QPointF(20.5, 20), QPointF(8, 4));
        break;
    }
    case Symbol::antenna: {
        p.drawEllipse(QPointF(16, 16), 2.5, 2.5);
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. This arc
        // runs from 120° to 240°, the left side, and the next from -60° to 60°, the right.
        p.drawArc(QRectF(9, 9, 14, 14), 120 * 16, 120 * 16);
        p.drawArc(QRectF(9, 9, 14, 14), -60 * 16, 120 * 16);
        p.drawArc(QRectF(3, 3, 26, 26), 125 * 16, 110 * 16);
        p.drawArc(QRectF(3, 3, 26, 26), -55 * 16, 110 * 16);
        break;
    }
    case Symbol::share: {
        QPainterPath path;
        // The tray stays open at the top between x = 11 and x = 21, where the arrow passes
        // through.
        path.moveTo(11, 13);
        path.lineTo(7, 13);
        path.lineTo(7, 28);
        path.lineTo(25, 28);
        path.lineTo(25, 13);
        path.lineTo(21, 13);
        path.moveTo(16, 20);
        path.lineTo(16, 3);
        path.moveTo(11, 8);
        path.lineTo(16, 3);
        path.lineTo(21, 8);
        p.drawPath(path);
        break;
    }
    case Symbol::cutSide:
    case Symbol::cutSideFilled: {
        const bool filled = symbol == Symbol::cutSideFilled;
        if (filled) {
            p.setBrush(ink);
        }
        p.drawEllipse(QPointF(16, 16), 13, 13);
        if (filled) {
            // The arrows are cut out of the disc.
            p.setCompositionMode(QPainter::CompositionMode_Clear);
        }
        p.setBrush(Qt::NoBrush);
        QPainterPath arrows;
        arrows.moveTo(8, 16);
        arrows.lineTo(24, 16);
        arrowHead(arrows, QPointF(24, 16), 1.0);
        arrowHead(arrows, QPointF(8, 16), -1.0);
        p.drawPath(arrows);
        // Later drawing with this painter would erase too if the mode were left on Clear.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    }
}

QPixmap pixmap(Symbol symbol, const QColor& ink, int size) {
    QPixmap image(size, size);
    // A new pixmap has undefined content, so it is cleared before drawing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The cast keeps the division from being done in integers, where 16 / 32 would be 0 instead of
    // 0.5.
    painter.scale(size / static_cast<qreal>(canvas), size / static_cast<qreal>(canvas));
    draw(painter, symbol, ink);
    return image;
}

}  // namespace

QIcon icon(Symbol symbol) {
    const QPalette palette = QGuiApplication::palette();
    QIcon result;
    for (int size : {16, 24, 32, 48}) {
        result.addPixmap(pixmap(symbol, palette.color(QPalette::Active, QPalette::ButtonText), size), QIcon::Normal);
        // Given explicitly, so the disabled look uses the palette's own ink instead of one QIcon
        // derives from the normal pixmap.
        result.addPixmap(pixmap(symbol, palette.color(QPalette::Disabled, QPalette::ButtonText), size), QIcon::Disabled);
    }
    return result;
}

}  // namespace stratavue::PlayerIcons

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
        // An outline in the fill colour with round joins softens the triangle's corners.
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
        // For previous the points are (15, 6), (9, 12), (15, 18), pointing left; -1 mirrors them
        // about x = 12.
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
            // The 22.5° offset gives the octagon a flat top and bottom; without it a corner would
            // point straight up.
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
        // The round cap turns a single point into a dot as wide as the pen.
        painter.drawPoint(QPointF(12, 16.3));
        break;
    }
    }
}

QPixmap render(PlayerIcon icon, const QColor& color, int size, double ratio)
{
    // The pixmap is sized in device pixels: size 20 at ratio 2 gives 40 × 40.
    QPixmap pixmap(static_cast<int>(std::lround(size * ratio)), static_cast<int>(std::lround(size * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // The painter already works in logical units because the ratio was set before it was opened,
    // so the ratio must not be multiplied in again here.
    painter.scale(size / 24.0, size / 24.0);
    draw(painter, icon, color);
    return pixmap;
}

} // namespace

QIcon playerIcon(PlayerIcon icon, const QColor& color, int size)
{
    QIcon result;
    // QIcon chooses between the two by the screen's pixel ratio, so the symbol stays sharp on a
    // high-density display.
    for (double ratio : {1.0, 2.0})
        result.addPixmap(render(icon, color, size, ratio));
    return result;
}

} // namespace stratavue
