#pragma once

#include <QWidget>

class QPushButton;

namespace stratavue {

class PlayerController;

// Warns that the print does not fit the chosen printer's bed and, when the file names another
// known printer, offers to switch to it. Its owner shows it only while the print overflows.
// GUI thread.
class OverflowNotice final : public QWidget {
    Q_OBJECT

public:
    // `controller` must outlive the notice.
    explicit OverflowNotice(PlayerController& controller, QWidget* parent = nullptr);

    // The offer's button; hidden when there is no other printer to offer.
    QPushButton* adoptButton() const { return adopt_; }
    // Switches to the detected printer: its bed goes to the scene, and the print is re-timed when
    // its acceleration differs.
    void adoptDetectedPrinter();

private:
    void refresh();

    PlayerController& controller_;
    QPushButton* adopt_ = nullptr;
};

} // namespace stratavue
