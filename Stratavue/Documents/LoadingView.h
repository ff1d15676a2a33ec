#pragma once

#include "GcodeCore/PrintHeader.h"

#include <QLocale>
#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace stratavue {

// The progress card of a running load: a bar (determinate only when a fraction is known),
// one status line and Cancel, which answers Escape. It shows what it is given and holds
// nothing else. GUI thread only.
class LoadingView : public QWidget {
    Q_OBJECT
public:
    explicit LoadingView(QWidget* parent = nullptr);

    void setFraction(std::optional<double> fraction);
    void setCounts(std::int64_t segmentCount, std::int64_t layerCount);
    void setHeader(const std::optional<PrintHeader>& header);

    // The first line that applies: layers built, segments counted, the slicer's name,
    // else "reading".
    static QString statusText(std::int64_t segmentCount, std::int64_t layerCount,
                              const std::optional<PrintHeader>& header, const QLocale& locale = QLocale());

    QProgressBar* progressBar() const { return bar_; }
    QLabel* statusLabel() const { return status_; }
    QPushButton* cancelButton() const { return cancel_; }

    static constexpr int maximumCardWidth = 420;
    static constexpr int barSteps = 1000;

signals:
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    // The hidden card gives up the focus, so that no key reaches its button any more.
    void hideEvent(QHideEvent* event) override;

private:
    void refreshStatus();

    QProgressBar* bar_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::int64_t segmentCount_ = 0;
    std::int64_t layerCount_ = 0;
    std::optional<PrintHeader> header_;
};

} // namespace stratavue
