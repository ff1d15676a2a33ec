#include "Stratavue/Player/PlayerIcons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace stratavue::PlayerIcons {

namespace {

constexpr int canvas = 32;  // drawn on a 32 × 32 grid, scaled by the icon engine

void arrowHead(QPainterPath& path, QPointF tip, qreal direction) {
    path.moveTo(tip + QPointF(-5.0 * direction, -5.0));
    path.lineTo(tip);
    path.lineTo(tip + QPointF(-5.0 * direction, 5.0));
}

void draw(QPainter& p, Symbol symbol, const QColor& ink) {
    QPen pen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (symbol) {
    case Symbol::sidebarLeading:
    case Symbol::sidebarTrailing: {
        p.drawRoundedRect(QRectF(4, 7, 24, 18), 3, 3);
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
        p.drawLine(QPointF(11.5, 20), QPointF(24, 4));
        p.drawLine(QPointF(20.5, 20), QPointF(8, 4));
        break;
    }
    case Symbol::antenna: {
        p.drawEllipse(QPointF(16, 16), 2.5, 2.5);
        p.drawArc(QRectF(9, 9, 14, 14), 120 * 16, 120 * 16);
        p.drawArc(QRectF(9, 9, 14, 14), -60 * 16, 120 * 16);
        p.drawArc(QRectF(3, 3, 26, 26), 125 * 16, 110 * 16);
        p.drawArc(QRectF(3, 3, 26, 26), -55 * 16, 110 * 16);
        break;
    }
    case Symbol::share: {
        QPainterPath path;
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
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    }
}

QPixmap pixmap(Symbol symbol, const QColor& ink, int size) {
    QPixmap image(size, size);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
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
        result.addPixmap(pixmap(symbol, palette.color(QPalette::Disabled, QPalette::ButtonText), size), QIcon::Disabled);
    }
    return result;
}

}  // namespace stratavue::PlayerIcons
