#pragma once

#include "GcodeAnalysis/Risk.h"

#include <QFont>
#include <QPalette>
#include <QRect>
#include <QString>

class QPainter;

namespace stratavue {

// One line of the risk list, drawn rather than built from widgets so that a list of thousands
// costs nothing but the rows in view: the kind's symbol in the severity's colour, the kind's
// title, the severity glyph, the layers, and the measure against its threshold below. The
// selected row has a tinted background. GUI thread only.
class RiskRow {
public:
    RiskRow(const Risk& risk, bool isSelected) : risk_(risk), isSelected_(isSelected) {}

    // The fixed height of every row for the list's font.
    static int height(const QFont& font);
    // The severity glyph's symbol.
    static QString severitySymbol(Severity severity);

    void paint(QPainter& painter, const QRect& rect, const QFont& font, const QPalette& palette,
               qreal devicePixelRatio) const;
    // The texts as drawn in a row of `width`: the layers stay whole, the title gives way first.
    struct ShownTexts {
        QString title;
        QString layers;
        QString measure;
    };
    ShownTexts shownTexts(int width, const QFont& font) const;
    // The spoken form of the row.
    QString accessibleText() const;

    // Fonts of the row's texts, from the list's font.
    static QFont titleFont(const QFont& font);
    static QFont captionFont(const QFont& font);

private:
    const Risk& risk_;
    bool isSelected_;
};

} // namespace stratavue
