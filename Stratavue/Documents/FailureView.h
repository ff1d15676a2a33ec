#pragma once

#include "GcodeCore/ParseError.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace stratavue {

// The screen of a failed load: the error's text and a way to open another file.
// GUI thread only.
class FailureView : public QWidget {
    Q_OBJECT
public:
    explicit FailureView(QWidget* parent = nullptr);

    void setError(const ParseError& error);

    QLabel* messageLabel() const { return message_; }
    QPushButton* openAnotherButton() const { return openAnother_; }

signals:
    void openAnotherRequested();

private:
    QLabel* message_ = nullptr;
    QPushButton* openAnother_ = nullptr;
};

} // namespace stratavue
