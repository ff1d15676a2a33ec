#pragma once

#include <QScrollArea>

namespace stratavue {

// The scroll area of the start screen's recent documents. It asks for the list's whole height
// each time the layout asks, so that the list gets room for its rows as they come and go;
// beyond the room the window has, the list scrolls. GUI thread only.
class RecentDocumentsScroller : public QScrollArea {
    Q_OBJECT
public:
    explicit RecentDocumentsScroller(QWidget* parent = nullptr);

    // The list's height as it is now; the base class keeps the answer of the first request.
    QSize sizeHint() const override;
};

} // namespace stratavue
