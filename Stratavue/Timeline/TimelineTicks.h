#pragma once

#include <QColor>

class QPainter;

namespace stratavue {

// The row of tick marks under the timeline: `count` ticks 1 × 8 points, tick i at the knob
// centre of fraction i / (count − 1), so that with 11 ticks there is one at every tenth of the
// print, both ends included. Decoration only: no hit testing, nothing for accessibility.
class TimelineTicks {
public:
    // Paints the strip whose top lies at `top`, across a slider `width` points wide.
    static void paint(QPainter& painter, int count, double width, double top, const QColor& color);
};

} // namespace stratavue
