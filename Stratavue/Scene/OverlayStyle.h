#pragma once

#include <QPalette>
#include <QRectF>

class QPainter;

// How the small cards over the 3D view look: a translucent panel of the window colour. Shared by
// the hover bubble, the legend, the hint and the cut bar.
namespace stratavue::OverlayStyle {

// Fills `rect` as a translucent rounded panel with a hairline edge.
void paintMaterial(QPainter& painter, const QRectF& rect, qreal cornerRadius, const QPalette& palette);

} // namespace stratavue::OverlayStyle
