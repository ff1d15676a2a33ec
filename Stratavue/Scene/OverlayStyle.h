#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRectF>

class QPainter;

// How the small cards over the 3D view look: a translucent panel of the window colour, and the
// caption fonts of their texts. Shared by the hover bubble, the legend, the hint and the cut bar.
namespace stratavue::OverlayStyle {

// Opacity of the panel behind overlay texts.
inline constexpr qreal materialOpacity = 0.88;

// The caption text style (a little smaller than the body font) and the smaller caption-2 style.
QFont captionFont(const QFont& base);
QFont caption2Font(const QFont& base);

QColor primaryText(const QPalette& palette);
QColor secondaryText(const QPalette& palette);

// Fills `rect` as a translucent rounded panel with a hairline edge.
void paintMaterial(QPainter& painter, const QRectF& rect, qreal cornerRadius, const QPalette& palette);

} // namespace stratavue::OverlayStyle
