/*
 * Draws a word-wrapped message on a padded card that its owner sizes and moves. Text and size are
 * set separately: setText only asks for a repaint, so fitWidth has to run after it for the card to
 * match the new text.
 */
#include "Stratavue/Scene/SceneEmptyNote.h"

#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Components/ToneRole.h"
#include "Stratavue/Scene/OverlayStyle.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace stratavue {

SceneEmptyNote::SceneEmptyNote(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setFont(textFont(TextRole::body, font()));
}

void SceneEmptyNote::setText(const QString& text)
{
    text_ = text;
    update();
}

void SceneEmptyNote::fitWidth(int width)
{
    // Width 200 leaves 176 pixels for the text and width 1000 is capped to 396; widths up to 24
    // still get 1.
    const int available = std::max(std::min(width, widest) - 2 * padding, 1);
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, available, 10000), Qt::TextWordWrap, text_);
    resize(text.width() + 2 * padding, text.height() + 2 * padding);
}

void SceneEmptyNote::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    OverlayStyle::paintMaterial(painter, QRectF(rect()), 10.0, palette());
    painter.setPen(tone(ToneRole::secondary, palette()));
    painter.drawText(rect().adjusted(padding, padding, -padding, -padding), Qt::AlignCenter | Qt::TextWordWrap, text_);
}

} // namespace stratavue
