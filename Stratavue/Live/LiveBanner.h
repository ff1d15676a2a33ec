#pragma once

#include <QFrame>
#include <QPointer>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace stratavue {

class LiveSession;
struct LivePhase;

// The strip a document window shows while a printer is followed: an icon and a sentence for the
// session's phase, and a stop button. Printer and file names are shown as plain text; redrawn
// only when the phase changes. GUI thread only.
class LiveBanner final : public QFrame {
    Q_OBJECT
public:
    // `session` may go before the banner; the banner then keeps its last text.
    LiveBanner(LiveSession& session, std::function<void()> onStop, QWidget* parent = nullptr);

    // The sentence of a phase for a printer name.
    static QString text(const LivePhase& phase, const QString& printerName);

    QString statusText() const;
    QPushButton* stopButton() const { return stop_; }

private:
    void refresh();

    QPointer<LiveSession> session_;
    std::function<void()> onStop_;
    QLabel* icon_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* stop_ = nullptr;
};

} // namespace stratavue
