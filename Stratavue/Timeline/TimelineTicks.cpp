/*
 * Fills one rectangle per tick at the left edge the timeline geometry gives, draws nothing for a
 * count of zero or less, and restores the painter's pen and brush for the caller.
 */
#include "Stratavue/Timeline/TimelineTicks.h"

#include "Stratavue/Timeline/TimelineGeometry.h"

#include <QPainter>

namespace stratavue {

void TimelineTicks::paint(QPainter& painter, int count, double width, double top, const QColor& color)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (int i = 0; i < count; ++i) {
        const double left = TimelineGeometry::tickLeft(i, count, width);
        painter.drawRect(QRectF(left, top, TimelineGeometry::tickWidth, TimelineGeometry::tickHeight));
    }
    painter.restore();
}

} // namespace stratavue
