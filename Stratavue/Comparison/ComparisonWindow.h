#pragma once

#include "Stratavue/Comparison/ComparisonRequest.h"
#include "Stratavue/Comparison/ComparisonViewModel.h"

#include <QMainWindow>

class QSlider;

namespace stratavue {

class ComparisonPane;
class ComparisonTable;
class RiskTrack;
class StudioSettings;

// The window comparing two prints: both scenes side by side, the shared position slider, a risk
// lane per job and the table of their metrics. Loads both files when made, starts the comparison
// once both jobs exist, follows the analyses and stops everything when it closes. GUI thread only.
class ComparisonWindow : public QMainWindow {
    Q_OBJECT
public:
    ComparisonWindow(ComparisonRequest request, StudioSettings& settings, ComparisonViewModel::Options options = {},
                     QWidget* parent = nullptr);
    ~ComparisonWindow() override;

    const ComparisonRequest& request() const { return request_; }
    ComparisonViewModel& model() const { return *model_; }

    ComparisonPane* pane(ComparisonViewModel::Side side) const;
    QSlider* positionSlider() const { return slider_; }
    RiskTrack* riskTrack(ComparisonViewModel::Side side) const;
    ComparisonTable* table() const { return table_; }
    // True while the table is shown (once the comparison exists).
    bool showsTable() const;
    bool showsRiskTracks() const;

    static constexpr QSize defaultSize{1200, 800};
    static constexpr QSize minimumSize{900, 600};
    // The slider's resolution over 0 … 1.
    static constexpr int sliderSteps = 10000;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* makeControls(QWidget* parent);
    void jobsChanged();
    void analysesChanged();
    void refreshTable();
    void refreshTracks();
    void refreshSlider();

    ComparisonRequest request_;
    StudioSettings& settings_;
    std::unique_ptr<ComparisonViewModel> model_;
    bool hadBothJobs_ = false;
    ComparisonPane* leftPane_ = nullptr;
    ComparisonPane* rightPane_ = nullptr;
    QSlider* slider_ = nullptr;
    QWidget* tracks_ = nullptr;
    RiskTrack* leftTrack_ = nullptr;
    RiskTrack* rightTrack_ = nullptr;
    ComparisonTable* table_ = nullptr;
};

} // namespace stratavue
