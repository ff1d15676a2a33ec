#pragma once

#include "Stratavue/Player/TimelineMarker.h"

#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

class QPainter;

namespace stratavue {

// The marks of risks along a timeline, coloured by severity, as the slider and the risk lane draw them:
// one thin capsule per marker, centred on the marker's place, with a hit area 12 points wide.
// Marks are drawn in ascending severity, so that a warning never hides a critical at the same
// place; among equal severities later markers lie on top. The mark on top wins a shared point.
// Positions are not clamped: a marker outside 0 … 1 lies beyond the line. Holds a view of the
// markers; keep them alive.
class TimelineRiskMarks {
public:
    struct Layout {
        double origin = 0;      // x of position 0
        double span = 1;        // distance from position 0 to position 1
        double centreY = 0;     // vertical centre of the marks
        double markHeight = 12; // the hit area is as high as the mark
    };

    TimelineRiskMarks(std::span<const TimelineMarker> risks, const Layout& layout);

    double centreX(double position) const;
    QRectF markRect(double position) const;
    QRectF hitRect(double position) const;

    void paint(QPainter& painter) const;
    // Indices of the markers in the order they are drawn, the topmost last.
    std::vector<std::size_t> drawingOrder() const;
    // Index of the topmost marker whose hit area holds the point.
    std::optional<std::size_t> markerAt(QPointF point) const;

private:
    std::span<const TimelineMarker> risks_;
    Layout layout_;
};

} // namespace stratavue
