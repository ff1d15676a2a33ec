/*
 * Keeps the whole text beside the shown one and cuts it anew from the whole at each resize, so a
 * widened label regains its letters.
 */
#include "Stratavue/Comparison/MiddleElidedLabel.h"

#include <QResizeEvent>

namespace stratavue {

MiddleElidedLabel::MiddleElidedLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // The width hint is ignored because it follows the text shown, which itself depends on the
    // width given.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void MiddleElidedLabel::setFullText(const QString& text)
{
    fullText_ = text;
    setToolTip(text.toHtmlEscaped());
    refresh();
}

QSize MiddleElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("……")), QLabel::minimumSizeHint().height()};
}

void MiddleElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void MiddleElidedLabel::refresh()
{
    const int room = contentsRect().width();
    // Before a layout has given any width there is nothing to cut to, so the whole text stands.
    setText(room > 0 ? fontMetrics().elidedText(fullText_, Qt::ElideMiddle, room) : fullText_);
}

} // namespace stratavue
