#pragma once

#include "GcodeAnalysis/PostMortem.h"
#include "GcodeAnalysis/Risk.h"

#include <QFrame>

#include <vector>

class QLabel;
class QPushButton;

namespace stratavue {

// One diagnosis of a failed print: the failed layer with a button that shows it, the verdict
// with its advice, and up to five other candidate causes (the probable cause is not repeated),
// each a button that chooses its risk, or a line saying that there is no other.
// GUI thread only.
class DiagnosisView : public QFrame {
    Q_OBJECT
public:
    // Candidate rows shown at most.
    static constexpr int maximumCandidateRows = 5;

    explicit DiagnosisView(const PostMortem::Diagnosis& diagnosis, QWidget* parent = nullptr);

    QPushButton* seeLayerButton() const { return seeLayer_; }
    // One button per shown candidate, in the diagnosis's order.
    const std::vector<QPushButton*>& candidateButtons() const { return candidateButtons_; }

signals:
    void seeLayerRequested();
    void riskChosen(const stratavue::Risk& risk);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void addVerdict(const PostMortem::Verdict& verdict);
    // A divider, then a caption; returns the caption.
    QLabel* addCandidatesHeading(const QString& text);
    void addCandidates(const std::vector<Risk>& candidates);
    void addNoOtherCandidate();

    QPushButton* seeLayer_ = nullptr;
    std::vector<QPushButton*> candidateButtons_;
};

} // namespace stratavue
