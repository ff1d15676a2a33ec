#include "Stratavue/Components/ContentSizedScrollArea.h"

#include <QEvent>

namespace stratavue {

ContentSizedScrollArea::ContentSizedScrollArea(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QSize ContentSizedScrollArea::sizeHint() const
{
    if (!widget())
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return widget()->sizeHint() + QSize(frame, frame);
}

bool ContentSizedScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    // The base class watches its content already; its layout requests reach no layout of ours.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

} // namespace stratavue
