#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace stratavue {

class AnalysisViewModel;

// The progress of a running analysis: a bar at the fraction done and its caption; nothing in
// any other phase. GUI thread only.
class AnalysisProgressRow final : public QWidget {
    Q_OBJECT
public:
    explicit AnalysisProgressRow(const AnalysisViewModel& analysis, QWidget* parent = nullptr);

    // Follows the analysis's phase.
    void refresh();
    // The bar's value in thousandths.
    int value() const;

private:
    const AnalysisViewModel& analysis_;
    QProgressBar* bar_ = nullptr;
    QLabel* caption_ = nullptr;
};

} // namespace stratavue
