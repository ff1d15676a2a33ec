#pragma once

#include <QWidget>

class QLabel;

namespace stratavue {

// What stands in the G-code pane's place when the document's text could not be read: the pane's
// title and a sentence saying so, at the pane's widths. GUI thread only.
class GcodePaneFailure : public QWidget {
    Q_OBJECT
public:
    explicit GcodePaneFailure(QWidget* parent = nullptr);

    QLabel* messageLabel() const { return message_; }

    QSize sizeHint() const override;

private:
    QLabel* message_ = nullptr;
};

} // namespace stratavue
