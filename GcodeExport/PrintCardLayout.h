#pragma once

#include "GcodeExport/PixelSize.h"
#include "GcodeExport/PrintCard.h"

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

namespace stratavue {

// Where the words of a share card stand on its panel. Every line is placed from its font's real
// ascent and descent, so that no line touches another, the panel's top rule or the card's bottom
// edge; when the words of a full card would not fit the panel, every size and gap shrinks alike
// until they do.
struct PrintCardLayout {
    // One line of text, in pixels from the card's top-left corner.
    struct Line {
        QString text;
        QFont font;
        double opacity = 1.0;
        QPointF baseline;
        // The room the line takes: its advance across, its ascent above and descent below the baseline.
        QRectF box;
    };

    // The panel's height, 30 % of the card's; the panel runs along the card's bottom edge.
    double panelHeight = 0.0;
    // The title, the subtitle, each statistic's label then value (the first six statistics), the
    // footer; an empty text has no line. A statistic of the left column is cut with "…" before it
    // reaches the right column.
    std::vector<Line> lines;

    static constexpr double panelShare = 0.3;

    // GUI or any thread with a QGuiApplication (fonts).
    static PrintCardLayout of(const PrintCard& card, PixelSize size);
};

} // namespace stratavue
