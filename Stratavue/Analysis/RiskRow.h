#pragma once

#include "GcodeAnalysis/Risk.h"
#include "Stratavue/Analysis/RiskPresentation.h"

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
    // `group`, when it lists several risks, makes the row theirs: their layers and their count
    // instead of the risk's layers and measure. Overhangs read against `maximumOverhangAngle`.
    RiskRow(const Risk& risk, bool isSelected, double maximumOverhangAngle,
            const RiskPresentation::ListedRow* group = nullptr)
        : risk_(risk), isSelected_(isSelected), maximumOverhangAngle_(maximumOverhangAngle),
          group_(group != nullptr && group->isGroup() ? group : nullptr)
    {}

    // The height of a row whose title fits on its line, for the list's font.
    static int height(const QFont& font);
    // The height of this row in a list of `width`: a title too long for its line takes two.
    int height(int width, const QFont& font) const;
    static int height(const QFont& font, bool titleWraps, bool measureWraps = false);
    // The room of the title's line in a row of `width` beside layers `layersWidth` wide; a title
    // wider than that wraps.
    static int titleRoom(int width, const QFont& font, int layersWidth);
    // The same with the room of the severity glyph measured once for many rows.
    static int titleRoom(int width, int glyphRoom, int layersWidth);
    static int glyphRoom(const QFont& font);
    // The widths the wrapping depends on, for the list's font.
    static int titleWidth(RiskKind kind, const QFont& font);
    int layersWidth(const QFont& font) const;
    int measureWidth(const QFont& font) const;
    // The room of the measure's line in a row of `width`; a measure wider than that wraps.
    static int measureRoom(int width);
    // The severity glyph's symbol.
    static QString severitySymbol(Severity severity);

    void paint(QPainter& painter, const QRect& rect, const QFont& font, const QPalette& palette,
               qreal devicePixelRatio) const;
    // The texts as drawn in a row of `width`: the layers stay whole, and a title that does not fit
    // beside them, or a measure wider than the row, wraps onto a second line (cut only when two
    // lines are not enough).
    struct ShownTexts {
        QString title;     // the title's first line, or the whole title
        QString titleRest; // its second line; empty when the title fits on one
        QString layers;
        QString measure;     // the measure's first line, or the whole measure
        QString measureRest; // its second line; empty when the measure fits on one
    };
    ShownTexts shownTexts(int width, const QFont& font) const;
    // The spoken form of the row.
    QString accessibleText() const;

    // Fonts of the row's texts, from the list's font.
    static QFont titleFont(const QFont& font);
    static QFont captionFont(const QFont& font);

private:
    QString layersText() const;
    QString measureText() const;

    const Risk& risk_;
    bool isSelected_;
    double maximumOverhangAngle_;
    const RiskPresentation::ListedRow* group_;
};

} // namespace stratavue
