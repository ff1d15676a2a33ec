/*
 * Draws a legend as a card that sets its own size. setLegend() turns the legend into finished
 * rows, sizeHint() adds up their measures and paintEvent() walks the same rows from the top. Both
 * rely on rowHeight() and the same spacing constants, so a change to the layout of a row has to
 * reach measuring and painting alike.
 */
#include "Stratavue/Scene/ColorLegendCard.h"

#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Scene/OverlayStyle.h"
#include "Stratavue/Scene/SceneStrings.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace stratavue {

namespace {
// The caption-2 line height at which swatches are 12 points and ramps 120.
constexpr qreal standardLineHeight = 13.0;
} // namespace

ColorLegendCard::ColorLegendCard(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt paints no background of its own, so the scene can show through the translucent panel and
    // around its rounded corners.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setFont(textFont(TextRole::caption, font()));
    setAccessibleName(AppStrings::legendTitle());
}

void ColorLegendCard::setLegend(const ColorLegend& legend)
{
    // Before the first call legend_ is empty and equals no legend, so the first one is always
    // taken.
    if (legend_ == legend) {
        return;
    }
    legend_ = legend;
    // The rows come first, as sizeHint() below measures them.
    rows_ = legend.rows(locale());
    updateGeometry();
    resize(sizeHint());
    update();
}

void ColorLegendCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The rows hold text already written for the old locale, so they are made again from the kept
    // legend; without a legend there is nothing to rewrite.
    if (event->type() == QEvent::LocaleChange && legend_) {
        rows_ = legend_->rows(locale());
        updateGeometry();
        update();
    }
}

// Grows with the font but never falls below 12: a line height of 19.5 gives a scale of 1.5 and a
// side of 18, one of 10 still gives 12.
int ColorLegendCard::swatchSize() const
{
    const qreal scale = std::max(1.0, QFontMetricsF(font()).height() / standardLineHeight);
    return static_cast<int>(std::lround(12.0 * scale));
}

int ColorLegendCard::rampWidth() const
{
    const qreal scale = std::max(1.0, QFontMetricsF(font()).height() / standardLineHeight);
    return static_cast<int>(std::lround(120.0 * scale));
}

int ColorLegendCard::rowHeight(const ColorLegend::Row& row) const
{
    // A ramp row stacks the bar, a gap and one line of labels: 8 + 3 + 13 = 24 for a text height
    // of 13.
    const int text = fontMetrics().height();
    return row.kind == ColorLegend::Row::Kind::swatch ? std::max(text, swatchSize())
                                                      : rampHeight + rampLabelSpacing + text;
}

int ColorLegendCard::rowWidth(const ColorLegend::Row& row) const
{
    const QFontMetrics metrics = fontMetrics();
    if (row.kind == ColorLegend::Row::Kind::swatch) {
        return swatchSize() + swatchSpacing + metrics.horizontalAdvance(row.label);
    }
    // Labels longer than the ramp widen the row rather than overlap.
    return std::max(rampWidth(),
                    metrics.horizontalAdvance(row.lowerLabel) + 8 + metrics.horizontalAdvance(row.upperLabel));
}

QSize ColorLegendCard::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const ColorLegend::Row& row : rows_) {
        width = std::max(width, rowWidth(row));
        height += rowHeight(row);
    }
    // One gap fewer than rows, so three rows add 12; the max keeps an empty card from getting a
    // negative gap, leaving just its padding.
    height += rowSpacing * std::max(0, static_cast<int>(rows_.size()) - 1);
    return {width + 2 * padding, height + 2 * padding};
}

void ColorLegendCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    OverlayStyle::paintMaterial(painter, QRectF(rect()), cornerRadius, palette());
    const QFontMetrics metrics = fontMetrics();
    int y = padding;
    for (const ColorLegend::Row& row : rows_) {
        const int height = rowHeight(row);
        if (row.kind == ColorLegend::Row::Kind::swatch) {
            const int side = swatchSize();
            QPainterPath swatchPath;
            // Centred in the row: a side of 12 in a height of 13 starts half a pixel down.
            swatchPath.addRoundedRect(QRectF(padding, y + (height - side) / 2.0, side, side), 2.0, 2.0);
            painter.fillPath(swatchPath, row.color);
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(QRect(padding + side + swatchSpacing, y, width(), height),
                             Qt::AlignLeft | Qt::AlignVCenter, row.label);
        } else {
            const int rowWidthPixels = width() - 2 * padding;
            // The bar shrinks when the card is narrower than its hint.
            const int rampPixels = std::min(rampWidth(), rowWidthPixels);
            QLinearGradient gradient(padding, 0, padding + rampPixels, 0);
            const std::vector<QColor> colors = ColorLegend::rampColors();
            for (std::size_t i = 0; i < colors.size(); ++i) {
                // Spreads the colours evenly from 0 to 1: with 11 of them, the fourth sits at 0.3.
                // The division needs at least two colours.
                gradient.setColorAt(static_cast<qreal>(i) / static_cast<qreal>(colors.size() - 1), colors[i]);
            }
            QPainterPath capsule;
            capsule.addRoundedRect(QRectF(padding, y, rampPixels, rampHeight), rampHeight / 2.0, rampHeight / 2.0);
            painter.fillPath(capsule, gradient);
            painter.setPen(tone(ToneRole::secondary, palette()));
            // As wide as the row's own measure when the labels outgrow the bar, so that the left
            // and right labels do not run into each other.
            const QRect labels(padding, y + rampHeight + rampLabelSpacing, std::max(rampPixels, rowWidth(row)),
                               metrics.height());
            painter.drawText(labels, Qt::AlignLeft | Qt::AlignVCenter, row.lowerLabel);
            painter.drawText(labels, Qt::AlignRight | Qt::AlignVCenter, row.upperLabel);
        }
        y += height + rowSpacing;
    }
}

} // namespace stratavue
