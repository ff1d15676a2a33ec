#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QPushButton;

namespace stratavue::WelcomeStyle {

// The text colours of the welcome window's levels: secondary for explanations, tertiary for
// quiet pictures, both derived from the palette so that dark themes follow.
QColor secondaryText(const QPalette& palette);
QColor tertiaryText(const QPalette& palette);
// A quiet fill one step away from the window's background.
QColor secondaryFill(const QPalette& palette);
// `from` moved towards `to` by `amount` (0 … 1), alpha included.
QColor mixed(const QColor& from, const QColor& to, qreal amount);
// The accent (tint) colour of the palette.
QColor tint(const QPalette& palette);
// `base` scaled by `factor` (point size), with the weight given.
QFont scaledFont(const QFont& base, qreal factor, QFont::Weight weight = QFont::Normal);
// Gives a button the filled accent look of the window's main action.
void makeProminent(QPushButton* button);

} // namespace stratavue::WelcomeStyle
