#pragma once

#include <QFont>

namespace stratavue {

// The font at `factor` times its size, in points or in pixels, whichever it is set in; never below
// `minimumPoints` or `minimumPixels`.
QFont scaledFont(const QFont& base, qreal factor, qreal minimumPoints = 0.0, int minimumPixels = 1);

// The font `points` smaller, never below 7 points: the captions and secondary lines of the panels.
QFont smallerFont(const QFont& base, qreal points);

// The title of a sheet: `factor` times the base size, semibold.
QFont sheetTitleFont(const QFont& base, qreal factor = 1.25);

} // namespace stratavue
