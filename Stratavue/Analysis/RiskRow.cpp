/*
 * Measures, wraps and paints a row of the risk list. The width and room functions decide whether
 * the title or the measure needs a second line; height turns that into pixels, and shownTexts
 * makes the same comparisons to split the texts that paint then draws. These must stay in step: if
 * they disagreed, a second line would be drawn outside the row's height or leave a gap. For the
 * same reason the list has to ask for the height with the width and font it later paints with.
 */
#include "Stratavue/Analysis/RiskRow.h"

#include "Stratavue/Analysis/AnalysisStrings.h"
#include "Stratavue/Analysis/RiskPresentation.h"
#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Model/AppStrings.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QtMath>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

namespace stratavue {

namespace {

// Pixels. The text column starts at 8 + 18 + 10 = 36 from the row's left edge and ends 8 before
// its right, so a row 300 wide leaves 300 - 16 - 18 - 10 = 256 for text.
constexpr int verticalPadding = 5;
constexpr int horizontalPadding = 8;
constexpr int symbolWidth = 18;
constexpr int columnSpacing = 10;
constexpr int lineSpacing = 2;
constexpr int itemSpacing = 6;

} // namespace

// Used for measuring as well as painting; a different weight in either place would make the
// wrapping wrong.
QFont RiskRow::titleFont(const QFont& font)
{
    QFont result = font;
    result.setWeight(QFont::Medium);
    return result;
}

QFont RiskRow::captionFont(const QFont& font) { return textFont(TextRole::caption, font); }

int RiskRow::height(const QFont& font)
{
    // One title line above one caption line. With line heights of 16 and 13 that is 5 + 16 + 2 +
    // 13 + 5 = 41.
    return verticalPadding + QFontMetrics(titleFont(font)).height() + lineSpacing +
           QFontMetrics(captionFont(font)).height() + verticalPadding;
}

QString RiskRow::severitySymbol(Severity severity)
{
    switch (severity) {
    case Severity::info:
        return QStringLiteral("info.circle");
    case Severity::warning:
        return QStringLiteral("exclamationmark.triangle.fill");
    case Severity::critical:
        return QStringLiteral("exclamationmark.octagon.fill");
    }
    // Reached by a value that matches none of the cases, which then gets the mildest symbol.
    return QStringLiteral("info.circle");
}

int RiskRow::height(int width, const QFont& font) const
{
    // The title competes with the layers for its line, while the measure has a line to itself,
    // hence the two different rooms.
    return height(font, titleWidth(risk_.kind, font) > titleRoom(width, font, layersWidth(font)),
                  measureWidth(font) > measureRoom(width));
}

int RiskRow::height(const QFont& font, bool titleWraps, bool measureWraps)
{
    // Each wrapped text adds a line of its own font: with heights of 16 and 13, a row of 41 grows
    // to 57 for the title, 54 for the measure and 70 for both.
    return height(font) + (titleWraps ? QFontMetrics(titleFont(font)).height() : 0) +
           (measureWraps ? QFontMetrics(captionFont(font)).height() : 0);
}

int RiskRow::measureRoom(int width) { return std::max(0, width - 2 * horizontalPadding - symbolWidth - columnSpacing); }

int RiskRow::measureWidth(const QFont& font) const
{
    return qCeil(QFontMetricsF(captionFont(font)).horizontalAdvance(measureText()));
}

int RiskRow::titleRoom(int width, const QFont& font, int layersWidth)
{
    return titleRoom(width, glyphRoom(font), layersWidth);
}

// The glyph is as wide as the caption's ascent and has a gap on either side: an ascent of 10 takes
// 10 + 2 * 6 = 22.
int RiskRow::glyphRoom(const QFont& font) { return QFontMetrics(captionFont(font)).ascent() + 2 * itemSpacing; }

int RiskRow::titleRoom(int width, int glyphRoom, int layersWidth)
{
    const int textWidth = std::max(0, width - 2 * horizontalPadding - symbolWidth - columnSpacing);
    // The layers are what a user scans the list for: the title wraps before them onto a second
    // line, down to a quarter of the line; only then are the layers cut too.
    return std::max(textWidth - glyphRoom - layersWidth, textWidth / 4);
}

int RiskRow::titleWidth(RiskKind kind, const QFont& font)
{
    // Depends on the kind and the font alone, so one result serves every row of that kind.
    return QFontMetrics(titleFont(font)).horizontalAdvance(AppStrings::title(kind));
}

int RiskRow::layersWidth(const QFont& font) const
{
    // Rounded up: a width rounded down would cut the layers it was measured to fit.
    return qCeil(QFontMetricsF(captionFont(font)).horizontalAdvance(layersText()));
}

QString RiskRow::layersText() const
{
    // The constructor keeps group_ only when it lists several risks, so a non-null pointer is
    // enough to know that the row is a group.
    return group_ ? RiskPresentation::layerText(*group_) : RiskPresentation::layerText(risk_);
}

QString RiskRow::measureText() const
{
    return group_ ? AppStrings::riskGroupCount(static_cast<std::int64_t>(group_->members.size()))
                  : RiskPresentation::measureLine(risk_, maximumOverhangAngle_);
}

namespace {

// Splits a title (or a measure) that is wider than `room` into two lines at a space (at a character when no
// word fits); the second line, with nothing beside it, is cut when wider than `restRoom`.
std::pair<QString, QString> wrapTitle(const QString& title, const QFontMetrics& metrics, int room, int restRoom)
{
    // Ends up at the last space whose preceding text still fits. For "one two three" with room for
    // "one two", the spaces at 3 and 7 fit, so the lines are "one two" and "three". A leading
    // space ends the search at once, since a cut there would leave the first line empty.
    qsizetype cut = -1;
    for (qsizetype space = title.indexOf(u' '); space > 0; space = title.indexOf(u' ', space + 1)) {
        if (metrics.horizontalAdvance(title.first(space)) > room)
            break;
        cut = space;
    }
    QString first;
    QString rest;
    if (cut > 0) {
        first = title.first(cut);
        // The space at the cut is dropped, so the second line does not start indented.
        rest = title.sliced(cut + 1);
    } else {
        // Takes at least one character even when none fits. The text must not be empty, which
        // holds because callers come here only with text wider than a room that is never negative.
        qsizetype fit = 1;
        while (fit < title.size() && metrics.horizontalAdvance(title.first(fit + 1)) <= room)
            ++fit;
        first = title.first(fit);
        rest = title.sliced(fit);
    }
    return {first, metrics.elidedText(rest, Qt::ElideRight, restRoom)};
}

} // namespace

RiskRow::ShownTexts RiskRow::shownTexts(int width, const QFont& font) const
{
    const QFontMetrics titleMetrics(titleFont(font));
    const QFontMetrics captionMetrics(captionFont(font));
    const int textWidth = std::max(0, width - 2 * horizontalPadding - symbolWidth - columnSpacing);
    const QString layers = layersText();
    const int glyphRoom = captionMetrics.ascent() + 2 * itemSpacing;
    const int room = titleRoom(width, font, layersWidth(font));
    ShownTexts shown;
    const QString title = AppStrings::title(risk_.kind);
    if (titleMetrics.horizontalAdvance(title) <= room)
        shown.title = title;
    else
        std::tie(shown.title, shown.titleRest) = wrapTitle(title, titleMetrics, room, textWidth);
    // Measured from the first title line as it was really cut, not from the room it was offered: a
    // line broken early at a space leaves the difference to the layers.
    const int layersRoom = textWidth - titleMetrics.horizontalAdvance(shown.title) - glyphRoom;
    shown.layers = layersRoom > 0 ? captionMetrics.elidedText(layers, Qt::ElideRight, layersRoom) : QString();
    const QString measure = measureText();
    if (measureWidth(font) <= textWidth)
        shown.measure = measure;
    else
        std::tie(shown.measure, shown.measureRest) = wrapTitle(measure, captionMetrics, textWidth, textWidth);
    return shown;
}

// Uses the full texts, so what is cut on screen is still spoken whole.
QString RiskRow::accessibleText() const
{
    if (!group_)
        return RiskPresentation::accessibilityText(risk_, maximumOverhangAngle_);
    return QStringList{AppStrings::title(risk_.kind), AppStrings::title(risk_.severity), layersText(), measureText()}
        .join(QStringLiteral(", "));
}

void RiskRow::paint(QPainter& painter, const QRect& rect, const QFont& font, const QPalette& palette,
                    qreal devicePixelRatio) const
{
    // The painter's font, pen and render hint change below; restoring them at the end keeps one
    // row from affecting what is painted next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (isSelected_) {
        QPainterPath background;
        background.addRoundedRect(QRectF(rect), 6.0, 6.0);
        painter.fillPath(background, toned(palette.color(QPalette::Highlight), ToneRole::wash));
    }

    const QColor tint = RiskPresentation::tint(risk_.severity);
    const QFont title = titleFont(font);
    const QFont caption = captionFont(font);
    const QFontMetrics titleMetrics(title);
    const QFontMetrics captionMetrics(caption);
    const QColor secondary = palette.color(QPalette::PlaceholderText);

    const int top = rect.top() + verticalPadding;
    const int baseline = top + titleMetrics.ascent();
    int x = rect.left() + horizontalPadding;
    const int right = rect.right() - horizontalPadding;

    // The kind's symbol, centred in its column on the title line.
    const int symbolSize = titleMetrics.height() - 2;
    const QPixmap symbol =
        symbolPixmap(RiskPresentation::symbolName(risk_.kind), QSize(symbolSize, symbolSize), tint, devicePixelRatio);
    // The symbol is two pixels shorter than the title line, so one pixel stays free above and
    // below. With a title height of 16 it is 14 wide and sits (18 - 14) / 2 = 2 into its column.
    painter.drawPixmap(x + (symbolWidth - symbolSize) / 2, top + 1, symbol);
    x += symbolWidth + columnSpacing;

    // Title, severity glyph and layers on the first line; the measure below.
    const ShownTexts shown = shownTexts(rect.width(), font);
    painter.setFont(title);
    painter.setPen(palette.color(QPalette::WindowText));
    painter.drawText(QPoint(x, baseline), shown.title);
    int lineX = x + titleMetrics.horizontalAdvance(shown.title) + itemSpacing;

    const int glyphSize = captionMetrics.ascent();
    // A glyph that would cross the right padding is left out. The layers text is already empty in
    // that case, because shownTexts reserves this space before giving the layers any.
    if (lineX + glyphSize <= right) {
        painter.drawPixmap(
            lineX, baseline - glyphSize + 1,
            symbolPixmap(severitySymbol(risk_.severity), QSize(glyphSize, glyphSize), tint, devicePixelRatio));
        lineX += glyphSize + itemSpacing;
    }
    painter.setFont(caption);
    painter.setPen(secondary);
    if (lineX < right)
        painter.drawText(QPoint(lineX, baseline), shown.layers);

    // Bottom of the title block, from which the measure is placed. With top at 5, a title height
    // of 16 and a caption ascent of 10, the measure's baseline is 5 + 16 + 2 + 10 = 33, or 49 when
    // the title wraps.
    int titleBottom = top + titleMetrics.height();
    if (!shown.titleRest.isEmpty()) {
        painter.setFont(title);
        painter.setPen(palette.color(QPalette::WindowText));
        painter.drawText(QPoint(x, baseline + titleMetrics.height()), shown.titleRest);
        // Back to the caption style, since the measure is drawn next with whatever is set here.
        painter.setFont(caption);
        painter.setPen(secondary);
        titleBottom += titleMetrics.height();
    }
    const int secondBaseline = titleBottom + lineSpacing + captionMetrics.ascent();
    painter.drawText(QPoint(x, secondBaseline), shown.measure);
    if (!shown.measureRest.isEmpty())
        painter.drawText(QPoint(x, secondBaseline + captionMetrics.height()), shown.measureRest);
    painter.restore();
}

} // namespace stratavue
