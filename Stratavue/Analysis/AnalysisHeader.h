#pragma once

#include "GcodeAnalysis/Severity.h"

#include <QWidget>

#include <array>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace stratavue {

class AnalysisViewModel;
class ScoreRing;

// The head of the analysis tab: the score ring, one count per severity present (most severe
// first), the re-run button and the material-profile picker; the button and the picker are
// disabled while the analysis runs. GUI thread only.
class AnalysisHeader final : public QWidget {
    Q_OBJECT
public:
    explicit AnalysisHeader(AnalysisViewModel& analysis, QWidget* parent = nullptr);

    // Follow the analysis: its report and running state, its profiles, the counts given.
    void refreshState();
    void refreshProfiles();
    // Counts by severity rank (info, warning, critical).
    void setCounts(const std::array<int, 3>& counts);

    ScoreRing& scoreRing() const { return *ring_; }
    QToolButton& rerunButton() const { return *rerun_; }
    QComboBox& profilePicker() const { return *picker_; }
    // The count texts shown, in order.
    QStringList countTexts() const;

private:
    AnalysisViewModel& analysis_;
    ScoreRing* ring_ = nullptr;
    QWidget* countRow_ = nullptr;
    std::array<QWidget*, 3> countEntries_{}; // by severity rank
    std::array<QLabel*, 3> countLabels_{};
    QToolButton* rerun_ = nullptr;
    QComboBox* picker_ = nullptr;
    bool fillingPicker_ = false;
};

} // namespace stratavue
