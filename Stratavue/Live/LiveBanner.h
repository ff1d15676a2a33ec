#pragma once

#include "Stratavue/Components/BannerFrame.h"

#include <QPointer>

#include <functional>

class QPushButton;

namespace stratavue {

class LiveSession;
struct LivePhase;

// The strip a document window shows while a printer is followed: an icon and a sentence for the
// session's phase, and a stop button. Printer and file names are shown as plain text, the sentence
// shortened to the width the window gives it (never widening the window), and read whole in the
// banner's tip when it is cut; redrawn only when the phase changes. GUI thread only.
class LiveBanner final : public BannerFrame {
    Q_OBJECT
public:
    // `session` may go before the banner; the banner then keeps its last text.
    LiveBanner(LiveSession& session, std::function<void()> onStop, QWidget* parent = nullptr);

    // The sentence of a phase for a printer name.
    static QString text(const LivePhase& phase, const QString& printerName);
    // A file name that a printer reported, made fit for a sentence of the application: no control
    // or direction-setting characters, at most maximumShownFileName characters (shortened in the
    // middle), and its direction isolated so that it cannot reorder the words around it.
    static QString shownFileName(const QString& reported);
    static constexpr qsizetype maximumShownFileName = 80;
    // A printer's message as the banner shows it: on one line, without control or
    // direction-setting characters, at most maximumShownMessage characters (its start kept).
    static QString shownMessage(const QString& reported);
    static constexpr qsizetype maximumShownMessage = 160;
    // A printer's message whole (as long as LiveStatus keeps it), as paragraphs of plain text: its
    // lines joined, its blank lines kept as breaks, without control or direction-setting characters.
    static QStringList wholeMessage(const QString& reported);
    // The phase's sentence as rich text for the banner's tip, with the printer's message whole;
    // every text from the printer is escaped.
    static QString detail(const LivePhase& phase, const QString& printerName);

    // The whole sentence; the label shows it shortened to its width.
    QString statusText() const { return fullText_; }
    QString shownStatusText() const;
    QPushButton* stopButton() const { return stop_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void elide();

    QPointer<LiveSession> session_;
    std::function<void()> onStop_;
    QPushButton* stop_ = nullptr;
    QString fullText_;
    QString detail_;
    bool messageShortened_ = false; // the sentence shows the printer's message cut
};

} // namespace stratavue
