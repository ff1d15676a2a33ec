/*
 * Shows a one-line label near a point, painted inside a widget that may be much larger than the
 * label. setContent stores the content and marks the affected areas; bubbleRect derives the frame
 * afresh from content_ and the font, so invalidation and painting agree without a stored
 * rectangle.
 */
#include "Stratavue/Scene/SceneHoverBubble.h"

#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Scene/OverlayStyle.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace stratavue {

SceneHoverBubble::SceneHoverBubble(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setFont(textFont(TextRole::callout, font()));
}

QPointF SceneHoverBubble::centre(const Content& content)
{
    // A pointer at y = 100 puts the centre at 78; at y = 20 it would be -2 and is held at 16.
    return {content.location.x(), std::max(content.location.y() - lift, topMargin)};
}

QRect SceneHoverBubble::bubbleRect() const
{
    if (!content_ || content_->text.isEmpty()) {
        return {};
    }
    const QFontMetrics metrics(font());
    const QSize size(metrics.horizontalAdvance(content_->text) + 2 * horizontalPadding,
                     metrics.height() + 2 * verticalPadding);
    const QPointF c = centre(*content_);
    return {static_cast<int>(std::lround(c.x() - size.width() / 2.0)),
            static_cast<int>(std::lround(c.y() - size.height() / 2.0)), size.width(), size.height()};
}

void SceneHoverBubble::setContent(const std::optional<Content>& content)
{
    if (content == content_) {
        return;
    }
    // Measured before content_ is replaced, because bubbleRect reads content_ and the old place
    // would otherwise stay painted.
    const QRect before = bubbleRect();
    content_ = content;
    // Only the two places: the view under them is composed again, never drawn again.
    update(QRegion(before.adjusted(-1, -1, 1, 1)) | QRegion(bubbleRect().adjusted(-1, -1, 1, 1)));
}

void SceneHoverBubble::paintEvent(QPaintEvent*)
{
    const QRect bubble = bubbleRect();
    // Also guards the content_ access below: the frame is empty whenever there is no content.
    if (bubble.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    OverlayStyle::paintMaterial(painter, QRectF(bubble), cornerRadius, palette());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(bubble, Qt::AlignCenter | Qt::TextSingleLine, content_->text);
}

} // namespace stratavue
