#pragma once

#include <QWidget>

namespace stratavue {

class PlayerController;
class SpeedMenu;
class TransportBar;

// The strip under a document's scene: the transport bar of its player, given the risk marks
// and the stop-at-risks switch, whose choice also goes to the settings; a picked mark moves
// the replay there. GUI thread only; the controller must outlive the chrome.
class PlayerChrome : public QWidget {
    Q_OBJECT
public:
    explicit PlayerChrome(PlayerController& controller, QWidget* parent = nullptr);

    TransportBar* transportBar() const { return bar_; }
    SpeedMenu* speedMenu() const;
    // The desktop asks for no animation: the timeline's bubble shows without fading.
    void setReducesMotion(bool reduces);

private:
    void refreshRisks();

    PlayerController& controller_;
    TransportBar* bar_ = nullptr;
};

} // namespace stratavue
