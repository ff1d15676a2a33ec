#include "Stratavue/Welcome/RecentDocumentsScroller.h"

namespace stratavue {

RecentDocumentsScroller::RecentDocumentsScroller(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("recentDocumentsScroller"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No taller than the list; the drop zone above takes whatever is left.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

QSize RecentDocumentsScroller::sizeHint() const
{
    const int frame = 2 * frameWidth();
    const QSize list = widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
    return list + QSize(frame, frame);
}

} // namespace stratavue
