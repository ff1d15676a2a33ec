#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QStringView>

namespace stratavue {

// Makes the shipped icons (the symbols and the application's own) readable from the resources;
// the symbol functions below call it, anything else reading ":/stratavue/icons" calls it first.
void registerIconResources();

// The icon shipped with the application for a symbol name ("gearshape",
// "exclamationmark.triangle"…), so no window depends on the desktop's icon theme; a null
// icon when none is shipped under that name.
QIcon symbolIcon(QStringView symbolName);

// The shipped symbol drawn in one colour at a size and device pixel ratio; a null pixmap when
// none is shipped under that name.
QPixmap symbolPixmap(QStringView symbolName, QSize size, const QColor& colour, qreal devicePixelRatio = 1.0);

// The shipped symbol in one colour, `size` points square, for displays of 1 and 2 device pixels
// per point.
QIcon symbolIcon(QStringView symbolName, const QColor& colour, int size);

// The shipped symbol in the application palette's button text, enabled and disabled, so that a
// tool button's symbol reads like its text.
QIcon buttonSymbolIcon(QStringView symbolName);

} // namespace stratavue
