#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace stratavue {

// The few strengths in which the application draws a colour over the window, so that light and
// dark themes follow and every window lines up alike. Each is the colour at one opacity.
enum class ToneRole {
    secondary, // explanations, second lines, numbers beside the text: 0.62
    tertiary,  // quiet pictures, dimmed figures, ticks, swatch borders: 0.38
    hairline,  // dividers, edges, tracks: 0.15
    fill,      // the quiet background of a card or a notice: 0.07
    wash,      // a tinted background, of the accent or a state colour: the selected row: 0.16
    veil,      // the window's colour behind a panel floating over a picture: 0.92
};

// `ink` at the opacity of `role`.
QColor toned(const QColor& ink, ToneRole role);
// The window's text colour at `role`; the window's own colour for the veil.
QColor tone(ToneRole role, const QPalette& palette);
// The tone as it shows over the window, made opaque: for symbols, which are drawn in one solid ink.
QColor solidTone(ToneRole role, const QPalette& palette);
// Gives a widget's texts the tone `role` of its text colour.
void setTone(QWidget* widget, ToneRole role);

} // namespace stratavue
