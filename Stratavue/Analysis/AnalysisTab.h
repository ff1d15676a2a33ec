#pragma once

#include "GcodeAnalysis/Risk.h"
#include "GcodeText/GcodeLineIndex.h"
#include "GcodeText/SharedBytes.h"
#include "Stratavue/Analysis/RiskDetail.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace stratavue {

class AnalysisHeader;
class AnalysisMessage;
class AnalysisNotice;
class AnalysisProgressRow;
class AnalysisViewModel;
class DocumentSourceModel;
class RiskList;

// The inspector's analysis page for one document: header (score, counts, re-run, profile),
// the guessed-profile, degraded and stopped-run notices, then by phase the progress and the growing
// risk list, the final list with the selected risk's detail, the no-risk message (scoped to the
// layers examined when the run stopped before the last) or the failure. A stopped run shows no score:
// it would speak for layers nobody examined.
// It does not scroll itself: place it in the inspector's scroll area (resizable widget). A click
// on a risk only calls onSelect; the host decides what a selection means (the document session's
// focus moves the replay there, frames the risk and sets the analysis's selection). GUI thread only.
class AnalysisTab final : public QWidget {
    Q_OBJECT
public:
    using OnSelect = std::function<void(const Risk&)>;

    AnalysisTab(AnalysisViewModel& analysis, OnSelect onSelect, QWidget* parent = nullptr,
                RiskDetail::ExcerptReader excerptReader = {});
    ~AnalysisTab() override;

    // The document's text and line index, for the G-code excerpt of the selected risk.
    void setSource(std::optional<SharedBytes> text, GcodeLineIndex index);
    // Follows the source model's text and index as they arrive; the model must outlive the tab.
    void followSource(const DocumentSourceModel& source);
    // When set, the score shows at once instead of animating.
    void setReduceMotion(bool reduce);

    AnalysisHeader& header() const { return *header_; }
    AnalysisNotice& guessedNotice() const { return *guessedNotice_; }
    AnalysisNotice& degradedNotice() const { return *degradedNotice_; }
    AnalysisNotice& budgetNotice() const { return *budgetNotice_; }
    AnalysisProgressRow& progressRow() const { return *progress_; }
    RiskList& riskList() const { return *list_; }
    AnalysisMessage& noRiskMessage() const { return *noRisk_; }
    AnalysisMessage& partialNoRiskMessage() const { return *partialNoRisk_; }
    AnalysisMessage& failureMessage() const { return *failure_; }

private:
    void onPhaseChanged();
    void onRisksChanged();
    void resetRisks();
    void refreshProfileTexts();

    AnalysisViewModel& analysis_;
    AnalysisHeader* header_ = nullptr;
    AnalysisNotice* guessedNotice_ = nullptr;
    AnalysisNotice* degradedNotice_ = nullptr;
    AnalysisNotice* budgetNotice_ = nullptr; // the run stopped before the last layer
    AnalysisProgressRow* progress_ = nullptr;
    RiskList* list_ = nullptr;
    AnalysisMessage* noRisk_ = nullptr;
    AnalysisMessage* partialNoRisk_ = nullptr; // no risk in the layers of a run stopped before the last
    AnalysisMessage* failure_ = nullptr;

    // What the list and the counts were last given, so that a found risk is one step.
    std::size_t seenRisks_ = 0;
    std::vector<Uuid> seenIds_;
    std::array<int, 3> counts_{};
};

} // namespace stratavue
