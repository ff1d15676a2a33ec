#pragma once

#include <QColor>
#include <QPixmap>
#include <QStringView>

namespace stratavue {

// The shipped symbol drawn at `size` logical pixels in one colour, for the screen's pixel
// ratio; a null pixmap when no symbol of that name is shipped. GUI thread only.
QPixmap tintedSymbol(QStringView symbolName, int size, const QColor& colour, qreal devicePixelRatio);

} // namespace stratavue
