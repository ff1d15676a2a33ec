/*
 * Shows a one-line caption floating above a point of the scene. setContent() drives it: it
 * compares the new content with the old, then hides the bubble or sizes, places and shows it.
 * Measuring and painting use the same widget font, so the box fits the drawn text.
 */
#include "Stratavue/Player/SceneHoverBubble.h"

#include "Stratavue/Player/OverlayStyle.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace stratavue {

SceneHoverBubble::SceneHoverBubble(QWidget* parent) : QWidget(parent) {
    // Pointer events go to the view underneath, so the bubble cannot interrupt the hovering it
    // follows.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setFont(OverlayStyle::captionFont(font()));
    hide();
}

QPointF SceneHoverBubble::centre(const Content& content) {
    // Near the top edge the lift gives way, and the centre stays at topMargin.
    return {content.location.x(), std::max(content.location.y() - lift, topMargin)};
}

QSize SceneHoverBubble::sizeHint() const {
    const QString text = content_ ? content_->text : QString();
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text) + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding};
}

void SceneHoverBubble::setContent(const std::optional<Content>& content) {
    if (content == content_) {
        return;
    }
    // Must be worked out before content_ is replaced; a mere move requests no repaint here.
    const bool textChanged = !content_ || !content || content_->text != content->text;
    content_ = content;
    if (!content_ || content_->text.isEmpty()) {
        hide();
        return;
    }
    const QSize size = sizeHint();
    const QPointF c = centre(*content_);
    // A width of 81 centred on 100 gives 59.5, rounded to a left edge of 60.
    setGeometry(static_cast<int>(std::lround(c.x() - size.width() / 2.0)),
                static_cast<int>(std::lround(c.y() - size.height() / 2.0)), size.width(), size.height());
    if (textChanged) {
        update();
    }
    show();
}

void SceneHoverBubble::paintEvent(QPaintEvent*) {
    if (!content_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    OverlayStyle::paintMaterial(painter, QRectF(rect()), cornerRadius, palette());
    painter.setPen(OverlayStyle::primaryText(palette()));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, content_->text);
}

}  // namespace stratavue
