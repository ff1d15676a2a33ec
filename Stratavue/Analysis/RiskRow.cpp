#include "Stratavue/Analysis/RiskRow.h"

#include "Stratavue/Analysis/RiskPresentation.h"
#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Model/AppStrings.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>

namespace stratavue {

namespace {

constexpr int verticalPadding = 5;
constexpr int horizontalPadding = 8;
constexpr int symbolWidth = 18;
constexpr int columnSpacing = 10;
constexpr int lineSpacing = 2;
constexpr int itemSpacing = 6;

} // namespace

QFont RiskRow::titleFont(const QFont& font)
{
    QFont result = font;
    result.setWeight(QFont::Medium);
    return result;
}

QFont RiskRow::captionFont(const QFont& font) { return textFont(TextRole::caption, font); }

int RiskRow::height(const QFont& font)
{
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
    return QStringLiteral("info.circle");
}

RiskRow::ShownTexts RiskRow::shownTexts(int width, const QFont& font) const
{
    const QFontMetrics titleMetrics(titleFont(font));
    const QFontMetrics captionMetrics(captionFont(font));
    const int textWidth = std::max(0, width - 2 * horizontalPadding - symbolWidth - columnSpacing);
    const QString layers = RiskPresentation::layerText(risk_);
    // Rounded up: a width rounded down would cut the layers it was measured to fit.
    const int layersWidth = qCeil(QFontMetricsF(captionFont(font)).horizontalAdvance(layers));
    const int glyphRoom = captionMetrics.ascent() + 2 * itemSpacing;
    // The layers are what a user scans the list for: the title is cut before them, down to a
    // quarter of the line; only then are the layers cut too.
    const int titleRoom = std::max(textWidth - glyphRoom - layersWidth, textWidth / 4);
    ShownTexts shown;
    shown.title = titleMetrics.elidedText(AppStrings::title(risk_.kind), Qt::ElideRight, titleRoom);
    const int layersRoom = textWidth - titleMetrics.horizontalAdvance(shown.title) - glyphRoom;
    shown.layers = layersRoom > 0 ? captionMetrics.elidedText(layers, Qt::ElideRight, layersRoom) : QString();
    shown.measure = captionMetrics.elidedText(RiskPresentation::measureLine(risk_), Qt::ElideRight, textWidth);
    return shown;
}

QString RiskRow::accessibleText() const { return RiskPresentation::accessibilityText(risk_); }

void RiskRow::paint(QPainter& painter, const QRect& rect, const QFont& font, const QPalette& palette,
                    qreal devicePixelRatio) const
{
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
    painter.drawPixmap(x + (symbolWidth - symbolSize) / 2, top + 1, symbol);
    x += symbolWidth + columnSpacing;

    // Title, severity glyph and layers on the first line; the measure below.
    const ShownTexts shown = shownTexts(rect.width(), font);
    painter.setFont(title);
    painter.setPen(palette.color(QPalette::WindowText));
    painter.drawText(QPoint(x, baseline), shown.title);
    int lineX = x + titleMetrics.horizontalAdvance(shown.title) + itemSpacing;

    const int glyphSize = captionMetrics.ascent();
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

    const int secondBaseline = top + titleMetrics.height() + lineSpacing + captionMetrics.ascent();
    painter.drawText(QPoint(x, secondBaseline), shown.measure);
    painter.restore();
}

} // namespace stratavue
