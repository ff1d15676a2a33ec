#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace stratavue {

class ExportViewModel;

// Where an export stands: the written file with a way to show it in its folder, or the failure
// by its code, or a progress bar with the current step. Follows the model. GUI thread only.
class ExportProgressPanel : public QWidget {
    Q_OBJECT
public:
    explicit ExportProgressPanel(ExportViewModel& model, QWidget* parent = nullptr);

    QLabel* statusLabel() const { return status_; }
    QLabel* resultLabel() const { return resultText_; }
    QProgressBar* progressBar() const { return bar_; }
    QPushButton* revealButton() const { return reveal_; }

private:
    void update();
    void revealFile();

    ExportViewModel& model_;
    QWidget* result_ = nullptr;
    QLabel* resultIcon_ = nullptr;
    QLabel* resultText_ = nullptr;
    QPushButton* reveal_ = nullptr;
    QWidget* running_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace stratavue
