#pragma once

#include <QScrollArea>

namespace stratavue {

// A scroll area that asks for its content's height as it is now, so that a layout gives it
// the room of rows added or removed since; beyond the room there is, it scrolls. (The base
// class keeps the content's size from its first request.) GUI thread only.
class ContentSizedScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit ContentSizedScrollArea(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    // The content's layout changed (rows shown or hidden later): the area asks for room again.
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace stratavue
