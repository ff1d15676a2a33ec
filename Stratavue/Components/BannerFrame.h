#pragma once

#include <QFrame>

class QHBoxLayout;
class QLabel;
class QProgressBar;

namespace stratavue {

// The strip across the top of a document window: a symbol, or a busy bar while something is
// awaited, then a sentence in the room left, then the strip's buttons. The banners built on it
// fill in the symbol, the sentence and the buttons.
class BannerFrame : public QFrame {
    Q_OBJECT
public:
    explicit BannerFrame(QWidget* parent = nullptr);

protected:
    QLabel* symbol() const { return symbol_; }
    QProgressBar* busyBar() const { return busy_; }
    // Plain text: the names of files, printers and slicers are shown as they are.
    QLabel* sentence() const { return sentence_; }
    // Adds a button at the end of the strip.
    void addButton(QWidget* button);

private:
    QHBoxLayout* row_ = nullptr;
    QLabel* symbol_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QLabel* sentence_ = nullptr;
};

} // namespace stratavue
