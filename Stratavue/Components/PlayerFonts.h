#pragma once

#include <QFont>

// The few text styles of the player's bars, derived from the widget's own font.
namespace stratavue::PlayerFonts {

// Small secondary lines: readout second lines, the bubble, the risk lane's name.
QFont caption(const QFont& base);
// Readout first lines: a little smaller than the body, medium weight.
QFont callout(const QFont& base);
// The font itself when its ten digits share one advance, so numbers that change in place
// never shift; otherwise the system's fixed-pitch font at the same size.
QFont withTabularDigits(const QFont& font);

} // namespace stratavue::PlayerFonts
