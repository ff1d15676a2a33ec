/*
 * Shows a small symbol beside a wrapping caption on a rounded, tinted box. The symbol is drawn to
 * match the label's font and the palette, so changeEvent redraws it when either changes, while the
 * box takes its colour from the palette at each paint.
 */
#include "Stratavue/Analysis/AnalysisNotice.h"

#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace stratavue {

AnalysisNotice::AnalysisNotice(const QString& symbol, QWidget* parent)
    : QWidget(parent), symbol_(symbol), icon_(new QLabel(this)), label_(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setForegroundRole(QPalette::PlaceholderText);
    label_->setFont(textFont(TextRole::caption, font()));
    icon_->setAlignment(Qt::AlignTop);
    layout->addWidget(icon_, 0, Qt::AlignTop);
    layout->addWidget(label_, 1);
    // Must follow setFont above, because the icon's size is measured from the label's font.
    updateIcon();
}

void AnalysisNotice::setText(const QString& text) { label_->setText(text); }

QString AnalysisNotice::text() const { return label_->text(); }

void AnalysisNotice::updateIcon()
{
    // One line of text high, so the top-aligned icon sits level with the first line however far
    // the text wraps.
    const int side = QFontMetrics(label_->font()).height();
    icon_->setPixmap(
        symbolPixmap(symbol_, QSize(side, side), palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
}

void AnalysisNotice::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        updateIcon();
    QWidget::changeEvent(event);
}

// A parent paints before its children, so the box lies behind the icon and the label.
void AnalysisNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 6.0, 6.0);
    painter.fillPath(box, tone(ToneRole::fill, palette()));
}

} // namespace stratavue
